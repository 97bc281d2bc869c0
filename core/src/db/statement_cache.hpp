#pragma once
// Prepared statements kept for the life of a connection, for the statements a hot path runs on
// every call. Keyed by the address of the SQL text, so only string literals may be passed.
#include <memory>
#include <unordered_map>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace corvanto::db {

class StatementCache {
 public:
  // The statement for `sql`, reset and with its bindings cleared. Throws as SQLiteCpp does when
  // the text does not prepare; callers run it inside db::guard.
  SQLite::Statement& get(SQLite::Database& conn, const char* sql) {
    auto& slot = statements_[sql];
    if (!slot.statement) {
      slot.statement = std::make_unique<SQLite::Statement>(conn, sql);
    } else {
      slot.statement->tryReset();  // a statement whose last step failed reports that error again here
      slot.statement->clearBindings();
    }
    if (!slot.used) {
      slot.used = true;
      used_.push_back(&slot);
    }
    return *slot.statement;
  }

  void clear() {
    used_.clear();
    statements_.clear();
  }

  // Leaves no statement mid-read, so that none holds a read snapshot or a table lock between
  // commands. Only those handed out since the last call can be mid-read: a command uses a handful
  // of the kept statements, and resetting every one after each command was a cost of its own.
  void reset_all() {
    for (auto* slot : used_) {
      slot->statement->tryReset();
      slot->used = false;
    }
    used_.clear();
  }

 private:
  struct Slot {
    std::unique_ptr<SQLite::Statement> statement;
    bool used = false;  // handed out since the last reset_all
  };
  // A map's elements keep their address as it grows, so `used_` may point into it.
  std::unordered_map<const char*, Slot> statements_;
  std::vector<Slot*> used_;
};

// The engine's kept statements, made available to the reads below it while it works on a command
// under its lock: a one-row read deep in another area (a setting, an order's total) prepares its
// statement once per connection instead of once per command, without the cache being passed down
// every call chain. Thread-local and scoped, so another thread or connection never sees it.
class ActiveStatements {
 public:
  ActiveStatements(SQLite::Database& conn, StatementCache& cache)
      : previous_(current()), conn_(&conn), cache_(&cache) {
    current() = this;
  }
  ~ActiveStatements() {
    cache_->reset_all();
    current() = previous_;
  }
  ActiveStatements(const ActiveStatements&) = delete;
  ActiveStatements& operator=(const ActiveStatements&) = delete;

  // The cache kept for `conn`, if the engine is working on it on this thread.
  static StatementCache* for_connection(SQLite::Database& conn) {
    for (auto* active = current(); active; active = active->previous_)
      if (active->conn_ == &conn) return active->cache_;
    return nullptr;
  }

 private:
  static ActiveStatements*& current() {
    thread_local ActiveStatements* active = nullptr;
    return active;
  }
  ActiveStatements* previous_;
  SQLite::Database* conn_;
  StatementCache* cache_;
};

// A statement for a literal SQL text: the engine's kept one while it works on `conn`, else one
// prepared for this use alone. A kept one is reset when this goes out of scope, so it holds no
// read snapshot afterwards. `sql` must have static storage: its address keys the cache.
class KeptStatement {
 public:
  KeptStatement(SQLite::Database& conn, const char* sql) {
    if (auto* cache = ActiveStatements::for_connection(conn)) {
      statement_ = &cache->get(conn, sql);
    } else {
      own_ = std::make_unique<SQLite::Statement>(conn, sql);
      statement_ = own_.get();
    }
  }
  ~KeptStatement() {
    if (!own_) statement_->tryReset();
  }
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;

  SQLite::Statement& operator*() { return *statement_; }

 private:
  std::unique_ptr<SQLite::Statement> own_;
  SQLite::Statement* statement_ = nullptr;
};

}  // namespace corvanto::db
