#pragma once
// Runs a body inside one IMMEDIATE transaction: committed when the body succeeds, rolled back
// when it fails (or the commit does). The body returns a db::Result or a plain value and may let
// SQLiteCpp throw.
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include "db/error.hpp"
#include "db/statement_cache.hpp"
#include "util/try.hpp"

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

namespace corvanto::db {

// The IMMEDIATE transaction a command holds from its first read to its commit: every read of the
// command sees one snapshot and takes no lock of its own, and the command's writes commit
// together. Rolled back unless committed. While it is open the thread knows it, so that a write
// which must outlast a refusal (a PIN attempt) can still be made durable: see `write_durably`.
class CommandTransaction {
 public:
  // `statements`, when given, keeps the transaction's own statements prepared across commands.
  explicit CommandTransaction(SQLite::Database& conn, StatementCache* statements = nullptr)
      : conn_(conn), statements_(statements) {}
  CommandTransaction(const CommandTransaction&) = delete;
  CommandTransaction& operator=(const CommandTransaction&) = delete;
  ~CommandTransaction() {
    if (!open_) return;
    conn_.tryExec("ROLLBACK");  // nothing more to do when even this fails
    unregister();
  }

  Result<void> begin() {
    TRY(run("BEGIN IMMEDIATE"));
    open_ = true;
    changes_at_begin_ = sqlite3_total_changes64(conn_.getHandle());
    previous_ = current();
    current() = this;
    return {};
  }

  Result<void> commit() {
    TRY(run("COMMIT"));
    open_ = false;
    unregister();
    return {};
  }

  // The open command transaction on `conn` of this thread, if any.
  static CommandTransaction* for_connection(SQLite::Database& conn) {
    for (auto* open = current(); open; open = open->previous_)
      if (&open->conn_ == &conn) return open;
    return nullptr;
  }

  // Ends the transaction and starts a fresh one around `write`, which is then durable; refused
  // once the command has written anything, since that would be committed half-done.
  template <class F>
  Result<void> write_between(F&& write) {
    if (sqlite3_total_changes64(conn_.getHandle()) != changes_at_begin_)
      return std::unexpected(Error::other(
          "a durable write cannot be made after the command has started writing"));
    TRY(run("COMMIT"));
    auto written = guard(write);
    // The command goes on in a fresh transaction whatever the write did.
    auto again = run("BEGIN IMMEDIATE");
    if (!again) {
      open_ = false;
      unregister();
      return again;
    }
    changes_at_begin_ = sqlite3_total_changes64(conn_.getHandle());
    return written;
  }

 private:
  static CommandTransaction*& current() {
    thread_local CommandTransaction* open = nullptr;
    return open;
  }
  Result<void> run(const char* sql) {
    return guard([&] {
      if (statements_)
        statements_->get(conn_, sql).exec();
      else
        conn_.exec(sql);
    });
  }
  void unregister() {
    for (auto** slot = &current(); *slot; slot = &(*slot)->previous_)
      if (*slot == this) {
        *slot = previous_;
        return;
      }
  }

  SQLite::Database& conn_;
  StatementCache* statements_;
  bool open_ = false;
  sqlite3_int64 changes_at_begin_ = 0;
  CommandTransaction* previous_ = nullptr;
};

// Runs `write` so that it is durable when this returns, whatever the caller does next: directly
// outside any transaction; inside this thread's command transaction on `conn` between a commit of
// it and a fresh begin; inside any other transaction it is refused, as a rollback would forget it.
template <class F>
Result<void> write_durably(SQLite::Database& conn, F&& write) {
  if (sqlite3_get_autocommit(conn.getHandle()) != 0) return guard(write);
  if (auto* command = CommandTransaction::for_connection(conn))
    return command->write_between(std::forward<F>(write));
  return std::unexpected(Error::other(
      "a durable write must be made outside any open transaction, or a rollback would forget it"));
}

}  // namespace corvanto::db
