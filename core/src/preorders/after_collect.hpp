#pragma once
// The follow-up of a pre-order collection: inside the collection's transaction, the drafts that
// close the new order when its deposit already pays it in full.
#include <expected>
#include <utility>
#include <variant>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "records/command.hpp"
#include "records/rejection.hpp"

namespace corvanto::preorders {

// A refusal or a database error; the engine's error converts from it.
struct Failure {
  std::variant<records::Rejection, db::Error> cause;

  Failure(records::Rejection r) : cause(std::move(r)) {}
  Failure(db::Error e) : cause(std::move(e)) {}
};

std::expected<std::vector<records::EventDraft>, Failure> after_collect(
    SQLite::Database& conn, const records::Command& collect);

}  // namespace corvanto::preorders
