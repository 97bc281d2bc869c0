#pragma once
// The one failure form of the commands the front end calls: a refusal to show to staff, or an
// internal failure with a short fixed text. Lower layers' errors become one of these here, with
// their full text going to the log and never to the page.
#include <string>
#include <string_view>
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
  // A command whose failure has a shape of its own (the SMTP sender's kind and message).
  struct Own {
    nlohmann::json value;
    bool operator==(const Own&) const = default;
  };
  std::variant<records::Rejection, Internal, Own> cause;

  static CommandFailure rejected(records::Rejection rejection) { return {std::move(rejection)}; }
  static CommandFailure internal(std::string message) { return {Internal{std::move(message)}}; }
  static CommandFailure own(nlohmann::json value) { return {Own{std::move(value)}}; }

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

// A LAN client's error: a refusal the master sent back passes through; a transport failure, a
// timeout or an answer this device cannot use is logged and reaches the page as "master
// unreachable". The client's error offers rejection() (the master's refusal, or null) and
// display() (its full text), as EngineError does.
CommandFailure client_failure(std::string_view text);
template <class ClientError>
CommandFailure from_client(ClientError error) {
  if (const records::Rejection* r = error.rejection()) return CommandFailure::rejected(*r);
  return client_failure(error.display());
}

}  // namespace corvanto::app
