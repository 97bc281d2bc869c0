/*
 * Maps errors from the engine, the database and the LAN client to what a page may see, and writes
 * that as JSON. Logging happens during the mapping, so to_json only formats.
 */
#include "command_failure.hpp"

#include "records/codec.hpp"
#include "util/log.hpp"

namespace corvanto::app {

namespace {
constexpr std::string_view kInternalError = "internal error";

auto failure_log() { return util::logger("corvanto_pos_lib"); }
}  // namespace

nlohmann::json CommandFailure::to_json() const {
  if (const auto* r = rejection())
    return nlohmann::json{{"kind", "rejected"}, {"rejection", records::to_json(*r)}};
  // Sent as it stands, with no "kind" added around it.
  if (const auto* own = std::get_if<Own>(&cause)) return own->value;
  // Internal is the one alternative left, so std::get cannot throw here.
  return nlohmann::json{{"kind", "internal"}, {"message", std::get<Internal>(cause).message}};
}

CommandFailure from_engine(engine::EngineError error) {
  // A refusal is an answer for staff, so it returns before the error log.
  if (const auto* r = error.rejection()) return CommandFailure::rejected(*r);
  failure_log()->error("engine failure: {}", error.display());
  return CommandFailure::internal(std::string(kInternalError));
}

CommandFailure client_failure(std::string_view text) {
  failure_log()->error("LAN client failure: {}", text);
  return CommandFailure::internal("master unreachable");
}

CommandFailure from_database(db::Error error) {
  failure_log()->error("query failure: {}", error.message);
  return CommandFailure::internal(std::string(kInternalError));
}

}  // namespace corvanto::app
