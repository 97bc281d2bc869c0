// Local copies: names, the copy before a migration, pruning and the recorded version.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "backup/backup.hpp"
#include "support/venue.hpp"

namespace backup_test {

using namespace corvanto;
namespace fs = std::filesystem;

// Runs the backup functions against real SQLite files in temporary directories and checks both
// what they return and what they leave on disk. Most tests lay out a database with a small helper,
// call a function such as `backup::create`, `before_migration` or `restore`, then look at the
// folder again through `copies` or `backup::list`. The current time is passed in as text, so file
// names, their order and the one-day rule of pruning come out the same on each run. Connections
// used for laying out files sit in helpers or inner blocks, so they are closed before a restore
// replaces or inspects those files.
constexpr const char* kNow = "2026-03-05T14:07:09Z";

// A database in the shape an older program left: sync_state and the event log, no more.
void old_database(const fs::path& path, const char* version, int events) {
  SQLite::Database db(path.native(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec("CREATE TABLE sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  db.exec("CREATE TABLE order_events (epoch INTEGER, seq INTEGER, payload TEXT)");
  // A null version leaves `sync_state` present but without a row, which is a different case from a
  // recorded older version.
  if (version)
    db.exec(fmt::format("INSERT INTO sync_state VALUES ('schema.app_version', '{}')", version));
  // With `events` at 0 the table still exists and is empty, so the log can be counted in either
  // case.
  for (int i = 1; i <= events; ++i)
    db.exec(fmt::format("INSERT INTO order_events VALUES (1, {}, 'old row {}')", i, i));
}

// Returns the name of each entry in the folder, whatever its extension, unlike `backup::list`,
// which leaves out `report.txt`.
std::vector<std::string> copies(const fs::path& base) {
  std::vector<std::string> names;
  // A folder that was never made counts as empty; iterating over a missing directory would throw.
  if (!fs::exists(backup::dir(base))) return names;
  for (const auto& entry : fs::directory_iterator(backup::dir(base)))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order.
  std::ranges::sort(names);
  return names;
}

TEST(BackupName, StampVersionAndReasonAreSluggedCharacterByCharacter) {
  EXPECT_EQ(backup::file_name(kNow, "1.4.2", "manual"), "corvanto-20260305-140709Z-v1.4.2-manual.db");
  // The hyphen separates the parts of a name, so one inside the version becomes an underscore:
  // `1.4.2-beta.1` turns into `1.4.2_beta.1`. Dots are kept.
  EXPECT_EQ(backup::file_name(kNow, "1.4.2-beta.1", "before update!"),
            "corvanto-20260305-140709Z-v1.4.2_beta.1-before_update_.db");
  // Two non-ASCII letters of two bytes each: two underscores, not four.
  EXPECT_EQ(backup::file_name(kNow, "0.7.0", "\xc3\xa4\xc3\xb6"), "corvanto-20260305-140709Z-v0.7.0-__.db");
  // Both slashes become underscores while the dots stay, so the result is a single path component.
  EXPECT_EQ(backup::file_name(kNow, "0.7.0", "a/../b"), "corvanto-20260305-140709Z-v0.7.0-a_.._b.db");
}

// The running version is 0.7.0 throughout. A differing recorded version calls for a copy even with
// an empty log; with no recorded version, the presence of events decides.
TEST(BeforeMigration, CopiesOnlyADatabaseAnotherVersionLeftOrOneWithUnversionedEvents) {
  struct Case {
    const char* what;
    const char* version;  // recorded; none: no row
    int events;
    bool copied;
  };
  const Case cases[] = {
      {"same version, with events", "0.7.0", 3, false},
      {"older version, with events", "0.5.0", 3, true},
      {"older version, empty log", "0.5.0", 0, true},
      {"no version, with events", nullptr, 2, true},
      {"no version, empty log", nullptr, 0, false},
  };
  for (const Case& c : cases) {
    support::TempDir dir;
    const fs::path db_path = dir.path() / "corvanto.db";
    old_database(db_path, c.version, c.events);
    auto copy = backup::before_migration(db_path, dir.path(), kNow, "0.7.0");
    // The result has two layers: the outer one tells failure from success, the inner optional
    // tells whether a copy was made. The message may call `error()` because gtest evaluates the
    // streamed part only when the assertion fails.
    ASSERT_TRUE(copy) << c.what << ": " << copy.error().display();
    ASSERT_EQ(copy->has_value(), c.copied) << c.what;
    if (!c.copied) {
      EXPECT_TRUE(copies(dir.path()).empty()) << c.what;
      continue;
    }
    // The name carries the running version handed in, not the recorded one: the row with 0.5.0
    // also yields `v0.7.0`.
    EXPECT_EQ((*copy)->filename(), "corvanto-20260305-140709Z-v0.7.0-migration.db") << c.what;
    // Opening the copy and counting its rows proves that it is a complete database and not just a
    // file with the right name.
    SQLite::Database taken((*copy)->native());
    EXPECT_EQ(taken.execAndGet("SELECT count(*) FROM order_events").getInt(), c.events) << c.what;
  }
}

TEST(BeforeMigration, AMissingFileNeedsNoCopyAndAnUnreadableOneIsAnError) {
  support::TempDir dir;
  auto none = backup::before_migration(dir.path() / "corvanto.db", dir.path(), kNow, "0.7.0");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // Opening a missing path with SQLite's create flag would leave a new file behind; the check must
  // not do that.
  EXPECT_FALSE(fs::exists(dir.path() / "corvanto.db"));

  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the next call reads it.
  std::ofstream(dir.path() / "junk.db") << "this is not a database, only forty bytes long.";
  auto junk = backup::before_migration(dir.path() / "junk.db", dir.path(), kNow, "0.7.0");
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().kind, backup::BackupError::Kind::Sqlite);
  EXPECT_TRUE(junk.error().display().starts_with("sqlite: ")) << junk.error().display();
}

TEST(BackupCopies, AClashTakesDotOneAndTheFolderKeepsTheNewestTen) {
  support::TempDir dir;
  const fs::path db_path = dir.path() / "corvanto.db";
  old_database(db_path, "0.5.0", 1);
  SQLite::Database conn(db_path.native(), SQLite::OPEN_READWRITE);
  // Same moment, version and reason give the same name, so the second call has to fall back to
  // `.1` ahead of the extension.
  auto first = backup::create(conn, dir.path(), kNow, "0.7.0", "manual");
  auto second = backup::create(conn, dir.path(), kNow, "0.7.0", "manual");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->filename(), "corvanto-20260305-140709Z-v0.7.0-manual.1.db");
  // No third name is tried: SQLite will not write into the existing copy.
  auto third = backup::create(conn, dir.path(), kNow, "0.7.0", "manual");
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().kind, backup::BackupError::Kind::Sqlite);

  // A foreign file sorting after every copy goes first; one sorting ahead of them all stays.
  std::ofstream(backup::dir(dir.path()) / "archive.db") << "x";
  std::ofstream(backup::dir(dir.path()) / "notes.db") << "x";
  std::ofstream(backup::dir(dir.path()) / "report.txt") << "x";
  // Eight more copies, each call to `create` pruning as it goes. The two earlier copies,
  // `archive.db` and `notes.db` make four `.db` files; the seventh new copy brings the count to 11
  // and pushes out `archive.db`, the eighth pushes out the `.1` copy. Starting at 10 keeps the
  // minutes at two digits.
  for (int minute = 10; minute < 18; ++minute)
    ASSERT_TRUE(backup::create(conn, dir.path(), fmt::format("2026-03-05T14:{}:00Z", minute), "0.7.0", "manual"));
  const auto kept = copies(dir.path());
  // Files without the `.db` ending neither count towards the ten nor get removed, hence the
  // filter.
  EXPECT_EQ(std::ranges::count_if(kept, [](const std::string& n) { return n.ends_with(".db"); }), 10);
  EXPECT_EQ(std::ranges::count(kept, "notes.db"), 1);
  EXPECT_EQ(std::ranges::count(kept, "archive.db"), 0);
  EXPECT_EQ(std::ranges::count(kept, "report.txt"), 1);
  // ".1.db" sorts below ".db": the clash copy is the smallest name and went second.
  EXPECT_EQ(std::ranges::count(kept, "corvanto-20260305-140709Z-v0.7.0-manual.db"), 1);
  EXPECT_EQ(std::ranges::count(kept, "corvanto-20260305-140709Z-v0.7.0-manual.1.db"), 0);
}

// Besides the newest ten, pruning spares the newest copy that is more than a day old, so a run of
// quick copies can't wipe out all older history.
TEST(BackupCopies, ABurstOfCopiesNeverPrunesTheNewestOneOlderThanADay) {
  support::TempDir dir;
  const fs::path db_path = dir.path() / "corvanto.db";
  old_database(db_path, "0.5.0", 1);
  SQLite::Database conn(db_path.native(), SQLite::OPEN_READWRITE);
  ASSERT_TRUE(backup::create(conn, dir.path(), "2026-03-01T09:00:00Z", "0.7.0", "manual"));
  ASSERT_TRUE(backup::create(conn, dir.path(), "2026-03-04T14:07:09Z", "0.7.0", "manual"));
  // Exactly a day before the burst, and younger than a day: only the first may outlive it.
  ASSERT_TRUE(backup::create(conn, dir.path(), "2026-03-04T14:30:00Z", "0.7.0", "manual"));
  // Twelve copies from 14:07:10 to 14:07:21. The eighth makes 11 files and 1 March goes, because
  // the copy of 4 March 14:07:09 is the newer one past a day. The tenth fills all ten places with
  // the burst, and 14:30, still under a day old, goes too.
  for (int second = 10; second < 22; ++second)
    ASSERT_TRUE(backup::create(conn, dir.path(), fmt::format("2026-03-05T14:07:{}Z", second), "0.7.0", "manual"));
  const auto kept = copies(dir.path());
  // The ten newest of the burst plus the one spared copy.
  EXPECT_EQ(kept.size(), 11u);
  EXPECT_EQ(std::ranges::count(kept, "corvanto-20260304-140709Z-v0.7.0-manual.db"), 1);
  EXPECT_EQ(std::ranges::count(kept, "corvanto-20260304-143000Z-v0.7.0-manual.db"), 0);
  EXPECT_EQ(std::ranges::count(kept, "corvanto-20260301-090000Z-v0.7.0-manual.db"), 0);
}

TEST(StampVersion, InsertsThenReplacesTheRecordedVersion) {
  support::VenueFile file;
  auto conn = file.open();
  ASSERT_TRUE(backup::stamp_version(conn, "0.6.9"));
  ASSERT_TRUE(backup::stamp_version(conn, "0.7.0"));
  // `group_concat` joins the values of all matching rows, so a second row left by an insert would
  // show up as a comma-separated list.
  EXPECT_EQ(conn.execAndGet("SELECT group_concat(value) FROM sync_state WHERE key = 'schema.app_version'")
                .getString(),
            "0.7.0");
}

TEST(BackupList, NamesAreReadBackAndForeignFilesListedButNeverPruned) {
  support::TempDir dir;
  const fs::path folder = backup::dir(dir.path());
  fs::create_directories(folder);
  // The names cover a clash suffix, a stamp without `Z`, a missing reason, a foreign `.db` file
  // and a file of another type.
  for (const char* name : {"corvanto-20260305-140709Z-v1.4.2-pre_restore.1.db", "corvanto-20260305-140709-v1.4.2-manual.db",
                           "corvanto-20260301-090000Z-v0.7.0.db", "notes.db", "report.txt"})
    std::ofstream(folder / name) << "abc";
  auto listed = backup::list(dir.path());
  ASSERT_TRUE(listed) << listed.error().display();
  using F = backup::BackupFile;
  const auto at = [&](std::string_view name) {
    return (folder / name).string();
  };
  // The order is descending by name: `notes.db` leads, and `140709Z` comes before `140709-`
  // because `Z` sorts above the hyphen. A foreign name has no stamp to read, so the name itself
  // stands in for the creation time. The clash suffix stays part of the reason, as in
  // `pre_restore.1`.
  EXPECT_EQ(*listed, (std::vector<F>{
                         {"notes.db", at("notes.db"), 3, "notes.db", std::nullopt, std::nullopt},
                         {"corvanto-20260305-140709Z-v1.4.2-pre_restore.1.db",
                          at("corvanto-20260305-140709Z-v1.4.2-pre_restore.1.db"), 3, "2026-03-05T14:07:09Z", "1.4.2",
                          "pre_restore.1"},
                         {"corvanto-20260305-140709-v1.4.2-manual.db", at("corvanto-20260305-140709-v1.4.2-manual.db"),
                          3, "2026-03-05T14:07:09Z", "1.4.2", "manual"},
                         {"corvanto-20260301-090000Z-v0.7.0.db", at("corvanto-20260301-090000Z-v0.7.0.db"), 3,
                          "2026-03-01T09:00:00Z", "0.7.0", std::nullopt},
                     }));
  // Absent version and reason must appear as explicit nulls, not as missing keys; the order of
  // keys does not matter to the comparison.
  EXPECT_EQ(records::to_json(listed->front()),
            nlohmann::json::parse(R"({"name":"notes.db","path":")" + at("notes.db") +
                                  R"(","bytes":3,"createdAt":"notes.db","appVersion":null,"reason":null})"));
  // At a moment when none of them is a day old yet.
  ASSERT_TRUE(backup::prune(dir.path(), 1, "2026-03-01T09:00:00Z"));
  // With one place to keep, `notes.db` holds it by being first in the list, and the three stamped
  // copies go.
  EXPECT_TRUE(fs::exists(folder / "notes.db"));
  EXPECT_TRUE(fs::exists(folder / "report.txt"));
  EXPECT_EQ(backup::list(dir.path())->size(), 1u);
  // No folder: no copies.
  support::TempDir empty;
  EXPECT_TRUE(backup::list(empty.path())->empty());
}

TEST(BackupResolve, OnlyAPlainCopyNameOfTheFolderIsLookedUp) {
  support::TempDir dir;
  fs::create_directories(backup::dir(dir.path()));
  std::ofstream(backup::dir(dir.path()) / "x.db") << "x";
  // Same name one level up: it shows that `../x.db` is turned down although its target exists, and
  // that `remove` deletes the file in the folder and not this one.
  std::ofstream(dir.path() / "x.db") << "outside";
  // These fail on their form, with a message of their own; a well-formed name without a file, such
  // as `y.db`, gets a different one. The extension is case-sensitive, and two dots in a row are
  // refused even without a slash.
  for (const char* bad : {"", "../x.db", "a/b.db", "a\\b.db", "x..db", "ab", "x.DB"}) {
    auto found = backup::resolve(dir.path(), bad);
    ASSERT_FALSE(found) << bad;
    EXPECT_EQ(found.error().display(), std::string("not a backup file name: ") + bad);
  }
  EXPECT_EQ(backup::resolve(dir.path(), "y.db").error().display(), "no backup named y.db");
  EXPECT_EQ(*backup::resolve(dir.path(), "x.db"), backup::dir(dir.path()) / "x.db");
  ASSERT_TRUE(backup::remove(dir.path(), "x.db"));
  EXPECT_FALSE(fs::exists(backup::dir(dir.path()) / "x.db"));
  EXPECT_TRUE(fs::exists(dir.path() / "x.db"));
}

// A venue database with a marker row, laid out as the program lays one out.
void venue_with(const fs::path& path, const char* marker) {
  auto conn = support::open_venue(path);
  // The value is stored as JSON text, quotes included, which is why `marker_of` is compared with
  // `"\"live\""`.
  conn.exec(fmt::format("INSERT INTO venue_config (key, value) VALUES ('marker', '\"{}\"')", marker));
}

std::string marker_of(const fs::path& path) {
  // Read-only without the create flag: a missing file throws here instead of turning into a new
  // empty database.
  SQLite::Database db(path.native(), SQLite::OPEN_READONLY);
  return db.execAndGet("SELECT value FROM venue_config WHERE key = 'marker'").getString();
}

TEST(BackupRestore, AnUnsoundCopyIsRefusedAndTheLiveFileStaysUntouched) {
  support::TempDir dir;
  const fs::path live = dir.path() / "corvanto.db";
  venue_with(live, "live");
  const fs::path folder = backup::dir(dir.path());
  fs::create_directories(folder);
  {
    SQLite::Database partial((folder / "partial.db").native(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Three of the expected tables exist, so the file opens as valid SQLite and the refusal has to
    // come from the check for `staff`.
    partial.exec("CREATE TABLE order_events (x); CREATE TABLE venue_config (x); CREATE TABLE device_registry (x)");
  }
  std::ofstream(folder / "junk.db") << std::string(4096, 'j');
  struct Case {
    const char* name;
    const char* display;
  };
  for (const Case& c : {Case{"partial.db", "not a sound backup: no staff table"},
                        Case{"junk.db", "not a sound backup: file is not a database"}}) {
    auto restored = backup::restore(dir.path(), live, c.name, kNow, "0.7.0");
    ASSERT_FALSE(restored) << c.name;
    EXPECT_EQ(restored.error().display(), c.display);
  }
  EXPECT_EQ(marker_of(live), "\"live\"");
  // The two planted files are all there is: the soundness check comes before the pre-restore copy,
  // so a refused restore uses up no place among the ten.
  EXPECT_EQ(backup::list(dir.path())->size(), 2u);  // no pre-restore copy
}

// The pre-restore copy is the eleventh file, and pruning then drops the oldest, which is the very
// copy being restored. Its content must therefore be secured before that pruning, or the restore
// would lose its source.
TEST(BackupRestore, ACopyReplacesTheLiveFileAfterAPreRestoreCopyEvenWhenItIsTheOldestOfTen) {
  support::TempDir dir;
  const fs::path live = dir.path() / "corvanto.db";
  venue_with(live, "yesterday");
  {
    auto conn = support::open_venue(live);
    ASSERT_TRUE(backup::create(conn, dir.path(), "2026-03-01T00:00:00Z", "0.7.0", "manual"));
    // From here the live file differs from the copy of 1 March, so the marker tells which state a
    // file holds.
    conn.exec("UPDATE venue_config SET value = '\"today\"' WHERE key = 'marker'");
    for (int day = 2; day <= 10; ++day)
      ASSERT_TRUE(backup::create(conn, dir.path(), fmt::format("2026-03-{:02}T00:00:00Z", day), "0.7.0", "manual"));
  }
  // A write-ahead log belongs to one particular database file; left beside a replacement it would
  // be taken for that file's own log.
  std::ofstream(live.native() + "-wal") << "stale";
  std::ofstream(live.native() + "-shm") << "stale";

  ASSERT_TRUE(backup::restore(dir.path(), live, "corvanto-20260301-000000Z-v0.7.0-manual.db",
                              "2026-03-11T00:00:00Z", "0.7.1"));
  EXPECT_EQ(marker_of(live), "\"yesterday\"");
  EXPECT_FALSE(fs::exists(live.native() + "-wal"));
  EXPECT_FALSE(fs::exists(live.native() + "-shm"));
  const auto kept = backup::list(dir.path());
  ASSERT_EQ(kept->size(), 10u);
  EXPECT_EQ(kept->front().reason, "pre_restore");
  // The state that was replaced is itself kept, so a restore can be undone.
  EXPECT_EQ(marker_of(kept->front().path), "\"today\"");
  EXPECT_TRUE(backup::confirm_restorable(live));

  // With no live file there is nothing to keep; the stray companions still go.
  fs::remove(live);
  std::ofstream(live.native() + "-wal") << "stale";
  ASSERT_TRUE(backup::restore(dir.path(), live, kept->back().name, "2026-03-12T00:00:00Z", "0.7.1"));
  EXPECT_FALSE(fs::exists(live.native() + "-wal"));
  // A pre-restore copy stamped 12 March would sort ahead of the one from 11 March; the unchanged
  // front entry shows that none was made.
  EXPECT_EQ(backup::list(dir.path())->front().name, kept->front().name);
}

// A copy of the live venue, laid out by the program, under `name` in the folder.
fs::path copy_of(const fs::path& live, const fs::path& base, const char* now) {
  auto conn = support::open_venue(live);
  return *backup::create(conn, base, now, "0.7.0", "manual");
}

TEST(BackupRestore, ACopyCarryingSchemaObjectsOfItsOwnIsRefusedBeforeAnythingIsReplaced) {
  support::TempDir dir;
  const fs::path live = dir.path() / "corvanto.db";
  venue_with(live, "live");
  struct Case {
    const char* what;
    const char* sql;
  };
  // The second case keeps the name of an existing trigger and changes its body, so comparing names
  // alone would let it through. A trigger brought in this way would go on running inside the live
  // database after the restore.
  const Case cases[] = {
      {"a trigger of its own",
       "CREATE TRIGGER promote AFTER INSERT ON order_events BEGIN UPDATE staff SET role = 'owner'; END"},
      {"one of the program's triggers with another body",
       "DROP TRIGGER grand_tender_added; CREATE TRIGGER grand_tender_added AFTER INSERT ON tenders BEGIN "
       "UPDATE staff SET role = 'owner'; END"},
      {"a view", "CREATE VIEW everyone AS SELECT * FROM staff"},
      {"a table", "CREATE TABLE notes (x)"},
  };
  int minute = 10;
  for (const Case& c : cases) {
    const fs::path copy = copy_of(live, dir.path(), fmt::format("2026-03-05T14:{}:00Z", minute++).c_str());
    {
      SQLite::Database db(copy.native(), SQLite::OPEN_READWRITE);
      db.exec(c.sql);
    }
    auto restored = backup::restore(dir.path(), live, copy.filename().string(), "2026-03-05T15:00:00Z", "0.7.0");
    ASSERT_FALSE(restored) << c.what;
    EXPECT_EQ(restored.error().display(), "not a sound backup: this backup holds objects this program does not make")
        << c.what;
  }
  EXPECT_EQ(marker_of(live), "\"live\"");
  EXPECT_EQ(backup::list(dir.path())->size(), std::size(cases));  // no pre-restore copy
  // No working file may stay beside the live one after a refusal.
  EXPECT_FALSE(fs::exists(live.native() + ".restoring"));

  // What SQLite and an off-site archive add of their own comes along.
  const fs::path plain = copy_of(live, dir.path(), "2026-03-05T14:30:00Z");
  {
    SQLite::Database db(plain.native(), SQLite::OPEN_READWRITE);
    // `ANALYZE` makes SQLite create its own statistics table; this and the photo manifest must not
    // count as foreign objects.
    db.exec("ANALYZE; CREATE TABLE backup_photo_manifest (url TEXT PRIMARY KEY, content_type TEXT, sha256 TEXT)");
  }
  auto restored = backup::restore(dir.path(), live, plain.filename().string(), "2026-03-05T15:00:00Z", "0.7.0");
  EXPECT_TRUE(restored) << restored.error().display();
}

TEST(BackupRestore, TheRestoredFileIsPrivateAndLinksInTheFolderAreNoCopies) {
  support::TempDir dir;
  const fs::path live = dir.path() / "corvanto.db";
  venue_with(live, "live");
  const fs::path folder = backup::dir(dir.path());
  const fs::path copy = copy_of(live, dir.path(), kNow);
  // Gives the copy wider permissions than the restored file should have, so 0600 at the end can't
  // simply have been carried over from it.
  fs::permissions(copy, fs::perms(0644));
  // A sound database elsewhere, reached through a symbolic link; and a second name of a copy.
  const fs::path elsewhere = dir.path() / "elsewhere.db";
  // The link target is a sound venue database, so the refusal must come from the link and not from
  // the content.
  venue_with(elsewhere, "elsewhere");
  fs::create_symlink(elsewhere, folder / "linked.db");
  const fs::path twin = copy_of(live, dir.path(), "2026-03-05T14:08:00Z");
  // Both names of a hard link refer to the same file and neither is the original; the link count
  // is what reveals the second name.
  ASSERT_EQ(::link(twin.c_str(), (folder / "twin.db").c_str()), 0);
  for (const char* name : {"linked.db", "twin.db"}) {
    auto found = backup::resolve(dir.path(), name);
    ASSERT_FALSE(found) << name;
    EXPECT_EQ(found.error().display(), std::string("no backup named ") + name);
    // `restore` gives the same answer as `resolve`, and a link is reported like a name that does
    // not exist.
    auto restored = backup::restore(dir.path(), live, name, "2026-03-05T15:00:00Z", "0.7.0");
    ASSERT_FALSE(restored) << name;
    EXPECT_EQ(restored.error().display(), std::string("no backup named ") + name);
  }
  EXPECT_EQ(marker_of(live), "\"live\"");

  ASSERT_TRUE(backup::restore(dir.path(), live, copy.filename().string(), "2026-03-05T15:00:00Z", "0.7.0"));
  struct stat st {};
  ASSERT_EQ(::stat(live.c_str(), &st), 0);
  // The mask strips the file-type bits that `st_mode` also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(live.native() + ".restoring"));
}

}  // namespace backup_test
