#pragma once
// Where a read gets its statements: prepared afresh for this call, or kept with the connection
// when the caller holds a db::StatementCache for it (the engine does). The statements of the
// order totals are long, and preparing them costs more than running them.
#include <deque>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "db/statement_cache.hpp"

namespace corvanto::queries {

class Prepared {
 public:
  Prepared(SQLite::Database& conn, db::StatementCache* kept) : conn_(conn), kept_(kept) {}
  // A kept statement left part-way through would hold its read open on the connection.
  ~Prepared() {
    for (auto* q : lent_) q->tryReset();
  }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  // `sql` must live as long as the program (a literal, or a function's static text): a kept
  // statement is found again by its address.
  SQLite::Statement& operator()(const char* sql) {
    if (kept_) return *lent_.emplace_back(&kept_->get(conn_, sql));
    return own_.emplace_back(conn_, sql);
  }
  SQLite::Statement& operator()(const std::string& sql) { return (*this)(sql.c_str()); }

  SQLite::Database& conn() { return conn_; }

 private:
  SQLite::Database& conn_;
  db::StatementCache* kept_;
  std::deque<SQLite::Statement> own_;
  std::vector<SQLite::Statement*> lent_;
};

}  // namespace corvanto::queries
