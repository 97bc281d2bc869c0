#pragma once
// Prepared statements kept for the life of a connection, for the statements a hot path runs on
// every call. Keyed by the address of the SQL text, so only string literals may be passed.
#include <memory>
#include <unordered_map>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace corvanto::db {

class StatementCache {
 public:
  // The statement for `sql`, reset and with its bindings cleared. Throws as SQLiteCpp does when
  // the text does not prepare; callers run it inside db::guard.
  SQLite::Statement& get(SQLite::Database& conn, const char* sql) {
    auto& slot = statements_[sql];
    if (!slot) {
      slot = std::make_unique<SQLite::Statement>(conn, sql);
    } else {
      slot->tryReset();  // a statement whose last step failed reports that error again here
      slot->clearBindings();
    }
    return *slot;
  }

  void clear() { statements_.clear(); }

 private:
  std::unordered_map<const char*, std::unique_ptr<SQLite::Statement>> statements_;
};

}  // namespace corvanto::db
