#pragma once
// The error of every engine operation: a refusal to show to staff, or a failure of the storage,
// the projection or the engine itself.
#include <string>
#include <variant>

#include <fmt/format.h>

#include "db/error.hpp"
#include "permissions/failure.hpp"
#include "projection/error.hpp"
#include "records/rejection.hpp"

namespace corvanto::engine {

struct EngineError {
  struct Internal {
    std::string text;
  };

  using Cause = std::variant<records::Rejection, db::Error, projection::ProjectionError, Internal>;
  Cause cause;

  EngineError(records::Rejection r) : cause(std::move(r)) {}
  EngineError(db::Error e) : cause(std::move(e)) {}
  EngineError(projection::ProjectionError e) : cause(std::move(e)) {}
  EngineError(Internal i) : cause(std::move(i)) {}
  // The lower areas' own failures, so that TRY in engine code takes their results as they are.
  EngineError(permissions::Failure f) : cause(adopt(std::move(f.cause))) {}

  static EngineError internal(std::string text) { return EngineError(Internal{std::move(text)}); }

  const records::Rejection* rejection() const { return std::get_if<records::Rejection>(&cause); }
  bool is_rejected() const { return rejection() != nullptr; }
  bool is_storage() const { return std::holds_alternative<db::Error>(cause); }
  bool is_projection() const { return std::holds_alternative<projection::ProjectionError>(cause); }

  // "Forbidden: …", "storage: …", "projection: …", "internal: …"
  std::string display() const;
  // Names the case around its content ("Rejected(…)", "Storage(…)", …).
  std::string debug() const;

 private:
  template <class... Causes>
  static Cause adopt(std::variant<Causes...> lower) {
    return std::visit([](auto&& c) -> Cause { return std::move(c); }, std::move(lower));
  }
};

template <class T>
using Result = std::expected<T, EngineError>;

// A refusal with one code and one plain sentence, no permission and no reason.
inline EngineError reject(records::RejectionCode code, std::string message) {
  return EngineError(records::Rejection::make(code, std::move(message)));
}

// The command does not fit the state the order, line or ticket is in.
inline EngineError illegal_state(std::string message) {
  return reject(records::RejectionCode::IllegalState, std::move(message));
}

// A state the handlers rule out but the stored data could still hold.
inline EngineError invariant(std::string message) {
  return reject(records::RejectionCode::Invariant, std::move(message));
}

}  // namespace corvanto::engine

template <>
struct fmt::formatter<corvanto::engine::EngineError> : fmt::formatter<std::string_view> {
  auto format(const corvanto::engine::EngineError& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.display(), ctx);
  }
};
