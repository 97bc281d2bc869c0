#pragma once
// Runs a body inside one IMMEDIATE transaction: committed when the body succeeds, rolled back
// when it fails (or the commit does). The body returns a db::Result or a plain value and may let
// SQLiteCpp throw.
#include <SQLiteCpp/Database.h>

#include "db/error.hpp"

namespace corvanto::db {

template <class F>
auto in_transaction(SQLite::Database& conn, F&& body) {
  using Out = decltype(guard(body));
  if (auto begun = guard([&] { conn.exec("BEGIN IMMEDIATE"); }); !begun)
    return Out(std::unexpected(std::move(begun).error()));
  Out result = guard(body);
  if (result) {
    if (auto committed = guard([&] { conn.exec("COMMIT"); }); !committed)
      result = Out(std::unexpected(std::move(committed).error()));
  }
  if (!result) conn.tryExec("ROLLBACK");  // nothing more to do when even this fails
  return result;
}

}  // namespace corvanto::db
