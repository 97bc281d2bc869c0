/*
 * Turns an engine error into text by visiting its cause: `display` gives a prefix and the message,
 * `debug` names the case around its content. Neither visitor has a catch-all branch, so a new
 * alternative in `Cause` needs a branch in both.
 */
#include "engine/error.hpp"

#include "records/codec.hpp"
#include "util/overloaded.hpp"

namespace corvanto::engine {

std::string EngineError::display() const {
  return std::visit(
      util::Overloaded{
          [](const records::Rejection& r) {
            return fmt::format("{}: {}", records::display_name(r.code), r.message);
          },
          [](const db::Error& e) { return fmt::format("storage: {}", e.message); },
          [](const projection::ProjectionError& e) {
            return fmt::format("projection: {}", e.display());
          },
          [](const Internal& i) { return fmt::format("internal: {}", i.text); },
      },
      cause);
}

std::string EngineError::debug() const {
  return std::visit(
      util::Overloaded{
          [](const records::Rejection& r) {
            return fmt::format("Rejected({})", records::to_text(r));
          },
          [](const db::Error& e) {
            // Doubled braces print as single ones, and {:?} quotes and escapes the message, so a
            // line break in it cannot split the text: Storage({ code: 5, extended: 5, message:
            // "database is locked" }).
            return fmt::format("Storage({{ code: {}, extended: {}, message: {:?} }})", e.code,
                               e.extended_code, e.message);
          },
          [](const projection::ProjectionError& e) {
            return fmt::format("Projection({})", e.debug());
          },
          [](const Internal& i) { return fmt::format("Internal({:?})", i.text); },
      },
      cause);
}

}  // namespace corvanto::engine
