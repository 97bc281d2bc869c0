#include "config/memo.hpp"

#include "config/store.hpp"
#include "db/statement_cache.hpp"
#include "support/venue.hpp"

namespace corvanto::config {
namespace {

using Memo = support::VenueTest;

// The engine keeps the settings its commands read between commands; every way the stored text can
// change is seen by the next read: a write on the connection outside a command or inside one, a
// commit on another connection, and a command whose write rolled back leaves the committed text.
TEST_F(Memo, EveryWriteOfASettingIsSeenByTheNextRead) {
  db::StatementCache statements;
  SettingsMemo memo;
  memo.watch(conn());
  // One command: its transaction, the memo in use, then `work` and a read of the name.
  const auto command = [&](auto work, bool commit = true) {
    conn().exec("BEGIN IMMEDIATE");
    std::optional<std::string> name;
    {
      const ActiveSettings active(conn(), memo, statements);
      EXPECT_TRUE(value(conn(), "venue.name", statements).has_value());  // read and kept
      work();
      name = value(conn(), "venue.name", statements).value();
    }
    conn().exec(commit ? "COMMIT" : "ROLLBACK");
    return name.value_or("(none)");
  };
  const auto nothing = [] {};
  const auto write = [&](const char* text) {
    return [&, text] {
      SQLite::Statement q(conn(), "UPDATE venue_config SET value = ?1 WHERE key = 'venue.name'");
      q.bind(1, text);
      q.exec();
    };
  };

  EXPECT_EQ(command(nothing), "(none)");
  store("venue.name", "Corner");
  EXPECT_EQ(command(nothing), "Corner");
  EXPECT_EQ(command(write("Inside")), "Inside") << "a write in the command itself";
  EXPECT_EQ(command(nothing), "Inside");
  EXPECT_EQ(command(write("Rolled back"), false), "Rolled back");
  EXPECT_EQ(command(nothing), "Inside") << "what rolled back is not kept";
  {
    SQLite::Database other(path().string(), SQLite::OPEN_READWRITE);
    other.exec("UPDATE venue_config SET value = 'Elsewhere' WHERE key = 'venue.name'");
  }
  EXPECT_EQ(command(nothing), "Elsewhere") << "a commit on another connection";
  erase("venue.name");
  EXPECT_EQ(command(nothing), "(none)") << "a key deleted outside a command";
}

}  // namespace
}  // namespace corvanto::config
