#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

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

}  // namespace kept_statements_test
