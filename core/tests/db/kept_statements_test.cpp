#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "db/statement_cache.hpp"

namespace kept_statements_test {

namespace db = corvanto::db;

constexpr const char* kCount = "SELECT COUNT(*) FROM t";

TEST(KeptStatements, TheEnginesCacheServesOnlyItsConnectionWhileItsScopeLasts) {
  SQLite::Database a(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  SQLite::Database b(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  a.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2)");
  b.exec("CREATE TABLE t (x)");
  db::StatementCache cache;
  EXPECT_EQ(db::ActiveStatements::for_connection(a), nullptr);
  {
    const db::ActiveStatements kept(a, cache);
    EXPECT_EQ(db::ActiveStatements::for_connection(a), &cache);
    EXPECT_EQ(db::ActiveStatements::for_connection(b), nullptr);
    SQLite::Statement* first = nullptr;
    {
      db::KeptStatement q(a, kCount);
      first = &*q;
      ASSERT_TRUE((*q).executeStep());
      EXPECT_EQ((*q).getColumn(0).getInt(), 2);
    }
    // The same prepared statement comes back, reset, and reads the table as it is now.
    a.exec("INSERT INTO t VALUES (3)");
    db::KeptStatement again(a, kCount);
    EXPECT_EQ(&*again, first);
    ASSERT_TRUE((*again).executeStep());
    EXPECT_EQ((*again).getColumn(0).getInt(), 3);
    // Another connection gets a statement of its own.
    db::KeptStatement other(b, kCount);
    EXPECT_NE(&*other, first);
    ASSERT_TRUE((*other).executeStep());
    EXPECT_EQ((*other).getColumn(0).getInt(), 0);
  }
  EXPECT_EQ(db::ActiveStatements::for_connection(a), nullptr);
  // Leaving the scope reset every kept statement: nothing holds the table, so it can be dropped.
  a.exec("DROP TABLE t");
}

// Statements of `conn` stepped and not yet reset: each holds a read snapshot.
int busy_statements(SQLite::Database& conn) {
  int busy = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(conn.getHandle(), nullptr); s;
       s = sqlite3_next_stmt(conn.getHandle(), s))
    busy += sqlite3_stmt_busy(s) ? 1 : 0;
  return busy;
}

// The engine takes statements from the cache directly and may leave one mid-read; the scope's end
// must reset each one handed out in it, command after command, whichever set a command used.
TEST(KeptStatements, TheScopesEndResetsEveryStatementHandedOutInItCommandAfterCommand) {
  static constexpr const char* kRows = "SELECT x FROM t";
  static constexpr const char* kRowsDown = "SELECT x FROM t ORDER BY x DESC";
  SQLite::Database a(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  a.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1), (2), (3)");
  db::StatementCache cache;
  const auto step_once = [&](const char* sql) {
    auto& q = cache.get(a, sql);
    ASSERT_TRUE(q.executeStep());
  };
  {
    const db::ActiveStatements kept(a, cache);
    step_once(kRows);
    step_once(kRowsDown);
    step_once(kRows);  // handed out twice in one command
    EXPECT_EQ(busy_statements(a), 1 + 1);
  }
  EXPECT_EQ(busy_statements(a), 0);
  // The next command uses only one of them, and then the other: each is reset again.
  for (const char* sql : {kRows, kRowsDown}) {
    {
      const db::ActiveStatements kept(a, cache);
      step_once(sql);
      EXPECT_EQ(busy_statements(a), 1);
    }
    EXPECT_EQ(busy_statements(a), 0) << sql;
  }
  a.exec("DROP TABLE t");
}

}  // namespace kept_statements_test
