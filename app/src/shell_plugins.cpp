#include "shell_plugins.hpp"

#include "util/log.hpp"

namespace corvanto::app {

namespace {

// The front end's records join the back end's in the one application log, under the web view's
// own target. Levels: 1 trace, 2 debug, 3 info, 4 warn, 5 error.
Answer web_log(const Json& payload) {
  if (!payload.is_object()) return {false, "invalid args `level` for command `log`: expected a record"};
  const auto level = payload.find("level");
  const auto message = payload.find("message");
  if (level == payload.end() || !level->is_number_integer() || level->get<std::int64_t>() < 1 ||
      level->get<std::int64_t>() > 5)
    return {false, "invalid args `level` for command `log`: expected a level from 1 to 5"};
  if (message == payload.end() || !message->is_string())
    return {false, "invalid args `message` for command `log`: expected a string"};
  static constexpr spdlog::level::level_enum kLevels[] = {
      spdlog::level::trace, spdlog::level::debug, spdlog::level::info, spdlog::level::warn,
      spdlog::level::err};
  const auto location = payload.find("location");
  auto log = util::logger("webview");
  const auto at = kLevels[level->get<std::int64_t>() - 1];
  if (location != payload.end() && location->is_string())
    log->log(at, "{} ({})", message->get_ref<const std::string&>(), location->get_ref<const std::string&>());
  else
    log->log(at, "{}", message->get_ref<const std::string&>());
  return {true, nullptr};
}

}  // namespace

bool answer_plugin_call(Call& call) {
  if (call.name != "plugin:log|log") return false;
  const Json* payload = std::get_if<Json>(&call.payload);
  call.answer(payload ? web_log(*payload) : Answer{false, "the log takes a record, not bytes"});
  return true;
}

}  // namespace corvanto::app
