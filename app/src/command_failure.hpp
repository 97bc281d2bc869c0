#pragma once
// The one failure form of the commands the front end calls: a refusal to show to staff, or an
// internal failure with a short fixed text. Lower layers' errors become one of these here, with
// their full text going to the log and never to the page.
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "db/error.hpp"
#include "engine/error.hpp"
#include "records/rejection.hpp"

namespace corvanto::app {

struct CommandFailure {
  struct Internal {
    std::string message;
    bool operator==(const Internal&) const = default;
  };
  std::variant<records::Rejection, Internal> cause;

  static CommandFailure rejected(records::Rejection rejection) { return {std::move(rejection)}; }
  static CommandFailure internal(std::string message) { return {Internal{std::move(message)}}; }

  const records::Rejection* rejection() const { return std::get_if<records::Rejection>(&cause); }

  // {"kind": "rejected", "rejection": {...}} or {"kind": "internal", "message": "..."}
  nlohmann::json to_json() const;
  bool operator==(const CommandFailure&) const = default;
};

// A refusal passes through; anything else is logged as an engine failure and hidden behind
// "internal error".
CommandFailure from_engine(engine::EngineError error);
// Logged as a query failure; the page learns only "internal error".
CommandFailure from_database(db::Error error);

}  // namespace corvanto::app
