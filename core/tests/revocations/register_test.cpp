// The revoked-device register: its file, how it is read and rewritten, the engine's note of an
// ended token, and the pass at the master's start that ends again what a restored backup
// brought back.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "engine/devices/devices.hpp"
#include "support/venue.hpp"
#include "util/digest.hpp"
#include "util/log.hpp"

namespace revocations_test {

namespace fs = std::filesystem;
namespace revocations = corvanto::revocations;
namespace support = corvanto::support;
namespace util = corvanto::util;
using revocations::Register;
using revocations::RegisterEntry;

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened reads as an
// empty string, so a test that cares whether the file is there asks fs::exists as well.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held, since an ofstream truncates on opening. The stream is a
// temporary that closes at the end of the statement, so the text is in the file before the next
// line opens it.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

const std::string kHashA = util::sha256_hex("token-a");
const std::string kHashB = util::sha256_hex("token-b");

// The default time is the one EndedTokensTest sets its clock to, so entry(device, hash) is also
// what the engine is expected to list while that clock has not moved.
RegisterEntry entry(std::string device, std::string hash, std::string at = "2026-03-14T18:05:09.120Z") {
  return {std::move(device), std::move(hash), std::move(at)};
}

// Puts `ended` in as raw JSON, so it may be empty, one object or deliberately wrong text. The
// doubled braces are fmt's escape for a single one: file_with("") gives {"version":1,"ended":[]}.
std::string file_with(std::string_view ended, std::string_view version = "1") {
  return fmt::format(R"({{"version":{},"ended":[{}]}})", version, ended);
}

// Nothing is escaped here, so device and hash must be plain text without quotes or backslashes.
// The time is fixed and differs from entry()'s default; an expected entry has to name it.
std::string entry_text(const std::string& device, const std::string& hash) {
  return fmt::format(R"({{"deviceId":"{}","tokenHash":"{}","endedAt":"2026-01-02T03:04:05.006Z"}})",
                     device, hash);
}

struct RegisterFileTest : ::testing::Test {
  support::TempDir dir;
  fs::path file() const { return dir.path() / "revoked-devices.json"; }
  fs::path aside() const { return dir.path() / "revoked-devices.json.unreadable"; }
};

TEST_F(RegisterFileTest, AnEmptyListIsReadAndTheFirstEntryRewritesItPrettyPrintedWithoutAFinalLineBreak) {
  write_file(file(), file_with(""));
  Register reg = Register::in_dir(dir.path());
  EXPECT_TRUE(reg.entries().empty());
  ASSERT_TRUE(reg.record(entry("dev-1", kHashA)));
  // The whole text is compared, so a change of indent, member order or final line break fails here
  // even though the file would still parse to the same entries.
  EXPECT_EQ(read_file(file()), "{\n"
                               "  \"version\": 1,\n"
                               "  \"ended\": [\n"
                               "    {\n"
                               "      \"deviceId\": \"dev-1\",\n"
                               "      \"tokenHash\": \"" + kHashA + "\",\n"
                               "      \"endedAt\": \"2026-03-14T18:05:09.120Z\"\n"
                               "    }\n"
                               "  ]\n"
                               "}");
  // The temporary file must be gone after a successful write;
  // AFailedWriteIsReturnedAndTheEntryIsCarriedByTheNextWrite shows that writing goes through this
  // name.
  EXPECT_FALSE(fs::exists(dir.path() / "revoked-devices.json.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // 0777 masks off the file type bits, leaving the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // What was written reads back the same, oldest first.
  ASSERT_TRUE(reg.record(entry("dev-2", kHashB)));
  EXPECT_EQ(Register::open(file()).entries(),
            (std::vector{entry("dev-1", kHashA), entry("dev-2", kHashB)}));
}

TEST_F(RegisterFileTest, AHashAlreadyListedIsNeitherAddedNorWrittenAgain) {
  Register reg = Register::in_dir(dir.path());
  ASSERT_TRUE(reg.record(entry("dev-1", kHashA)));
  // With the file gone, a second write would show itself by creating it again. The register in
  // memory still lists the hash, which is what the next record() is compared with.
  fs::remove(file());
  // The later time does not make this a new entry: record() reports success, keeps one entry and
  // leaves the disk alone.
  ASSERT_TRUE(reg.record(entry("dev-1", kHashA, "2026-03-15T00:00:00.000Z")));
  EXPECT_EQ(reg.entries().size(), 1u);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(RegisterFileTest, AnyVersionIsReadAndUnknownMembersArePassedOver) {
  write_file(file(), R"({"version":7,"ended":[)" + entry_text("dev-9", kHashA) +
                         R"(],"note":"kept by a later program"})");
  EXPECT_EQ(Register::open(file()).entries(),
            (std::vector{entry("dev-9", kHashA, "2026-01-02T03:04:05.006Z")}));
  // Still in place, so neither the version 7 nor the unknown "note" counted as a reason to set the
  // file aside.
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(RegisterFileTest, AFileThatDoesNotParseIsMovedAsideWholeAndTheNextEntryStartsAFreshOne) {
  const std::string missing_ended_at =
      file_with(fmt::format(R"({{"deviceId":"dev-1","tokenHash":"{}"}})", kHashA));
  // Each text breaks one thing: an entry without endedAt, broken syntax, no list, a member given
  // twice, a negative version, an object where the list belongs, and more text after the closing
  // brace.
  const std::string cases[] = {
      missing_ended_at,
      "{not json",
      R"({"version":1})",
      R"({"version":1,"version":1,"ended":[]})",
      R"({"version":-1,"ended":[]})",
      R"({"version":1,"ended":{}})",
      file_with("") + " []",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    write_file(file(), text);
    // A new capture for each case, so the count of one line below is not raised by the cases
    // before it.
    util::LogCapture logs;
    Register reg = Register::open(file());
    EXPECT_TRUE(reg.entries().empty());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(read_file(aside()), text);  // replacing the one set aside before
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, spdlog::level::err);
    // Only the start and the end of the message are compared, because the reason between the
    // brackets differs from case to case.
    EXPECT_TRUE(lines[0].message.starts_with("the revoked-device register could not be read ("));
    EXPECT_TRUE(lines[0].message.ends_with("); keeping it aside")) << lines[0].message;
    // Recording after the move must work and must not bring anything back from the unreadable
    // text: the new file lists dev-2 alone. The next round then writes its own text over this
    // file.
    ASSERT_TRUE(reg.record(entry("dev-2", kHashB)));
    EXPECT_EQ(Register::open(file()).entries(), (std::vector{entry("dev-2", kHashB)}));
  }
}

TEST_F(RegisterFileTest, AMissingFileOrOneThatIsNotTextIsAnEmptyRegisterAndNothingIsLogged) {
  util::LogCapture logs;
  EXPECT_TRUE(Register::open(file()).entries().empty());
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so this is not text although the rest is a
  // valid register. Unlike text that does not parse, it stays where it is, without an .unreadable
  // copy or a log line.
  const std::string not_text = "\xff\xfe{\"version\":1,\"ended\":[]}";
  write_file(file(), not_text);
  EXPECT_TRUE(Register::open(file()).entries().empty());
  EXPECT_EQ(read_file(file()), not_text);
  EXPECT_FALSE(fs::exists(aside()));
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(RegisterFileTest, AFailedWriteIsReturnedAndTheEntryIsCarriedByTheNextWrite) {
  Register reg = Register::in_dir(dir.path());
  // A folder in the temporary file's place cannot be removed or written through.
  fs::create_directories(dir.path() / "revoked-devices.json.tmp" / "busy");
  auto failed = reg.record(entry("dev-1", kHashA));
  ASSERT_FALSE(failed);
  // The error names the path that could not be written, so that the caller can log something
  // useful.
  EXPECT_NE(failed.error().find("revoked-devices.json.tmp"), std::string::npos) << failed.error();
  EXPECT_FALSE(fs::exists(file()));
  fs::remove_all(dir.path() / "revoked-devices.json.tmp");
  // dev-1 stayed in the register's memory when its write failed. Each write puts out the full
  // list, so this one saves both entries, in the order they were recorded.
  ASSERT_TRUE(reg.record(entry("dev-2", kHashB)));
  EXPECT_EQ(Register::open(file()).entries(),
            (std::vector{entry("dev-1", kHashA), entry("dev-2", kHashB)}));
}

// ---- the engine's side ---------------------------------------------------------------------

struct EndedTokensTest : support::VenueTest {
  EndedTokensTest() {
    // Set before the engine starts and equal to entry()'s default time, so tests can leave the
    // time out of their expected entries until they move the clock.
    clock.set("2026-03-14T18:05:09.120Z");
    start_engine();
    broadcast();
  }
  fs::path file() const { return dir() / "revoked-devices.json"; }
  // Writes the row by SQL rather than through the engine, so no device event is recorded for it
  // and tests can count events from zero. Without a hash the fourth parameter is bound as NULL, a
  // device that holds no token.
  void add_device(const std::string& id, const std::string& name, const std::string& role,
                  const std::optional<std::string>& hash, bool active = true) {
    with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn,
                          "INSERT INTO device_registry (id, name, role, lan_token_hash, active) "
                          "VALUES (?1, ?2, ?3, ?4, ?5)");
      q.bind(1, id);
      q.bind(2, name);
      q.bind(3, role);
      if (hash) q.bind(4, *hash); else q.bind(4);
      q.bind(5, active ? 1 : 0);
      q.exec();
    });
  }
  // active|hash of one row, the hash "NULL" when there is none.
  std::string state_of(const std::string& id) {
    // coalesce is needed because joining NULL with || makes the whole result NULL. An ended device
    // reads "0|NULL".
    return one("SELECT active || '|' || coalesce(lan_token_hash, 'NULL') FROM device_registry "
               "WHERE id = '" + id + "'");
  }
};

TEST_F(EndedTokensTest, WithoutAnAttachedRegisterAnEndedTokenRecordsAndLogsNothing) {
  util::LogCapture logs;
  engine().devices().note_ended_token("dev-1", kHashA);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(EndedTokensTest, AttachedTheRegisterListsEachEndedTokenWithTheEngineClocksTimeAndSkipsNone) {
  // The value returned is the number of rows ended; with no register file there is nothing to end,
  // so it is 0.
  ASSERT_EQ(engine().devices().set_revocation_register(Register::in_dir(dir())), 0);
  // A device without a token has no hash to list, so the register is not touched and its file is
  // not even created.
  engine().devices().note_ended_token("dev-1", std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
  engine().devices().note_ended_token("dev-1", kHashA);
  clock.set("2026-03-14T18:06:00.000Z");
  engine().devices().note_ended_token("dev-2", kHashB);
  EXPECT_EQ(Register::open(file()).entries(),
            (std::vector{entry("dev-1", kHashA), entry("dev-2", kHashB, "2026-03-14T18:06:00.000Z")}));
  // Noting an ended token only writes the register; it records no device event of its own.
  EXPECT_EQ(event_count(), 0);
}

TEST_F(EndedTokensTest, AFailedWriteIsLoggedAndTheCallerGoesOn) {
  ASSERT_EQ(engine().devices().set_revocation_register(Register::in_dir(dir())), 0);
  // A folder with something in it where the temporary file belongs makes the register's write
  // fail. note_ended_token has no failure to return to this caller, so the log line is the sign of
  // it.
  fs::create_directories(dir() / "revoked-devices.json.tmp" / "busy");
  util::LogCapture logs;
  engine().devices().note_ended_token("dev-1", kHashA);
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  EXPECT_TRUE(lines[0].message.starts_with("the revoked-device register could not be written: "))
      << lines[0].message;
  EXPECT_EQ(lines[0].message.find("token-a"), std::string::npos);
}

TEST_F(EndedTokensTest, AtStartEveryListedTokenARowStillHoldsIsEndedRecordedAndAnnounced) {
  const std::string hash_old = util::sha256_hex("token-c-old");
  const std::string hash_current = util::sha256_hex("token-c");
  const std::string hash_master = util::sha256_hex("token-m");
  const std::string hash_kept = util::sha256_hex("token-e");
  const std::string master = engine().devices().master_device_id();
  // The master needs a hash that is also listed below. Without one its row would match nothing,
  // and the test could not show that the master is passed over on purpose.
  exec("UPDATE device_registry SET lan_token_hash = '" + hash_master + "' WHERE id = '" + master + "'");
  add_device("dev-a", "Bar till", "terminal", kHashA);
  add_device("dev-b", "Old kiosk", "kiosk", kHashB, /*active=*/false);
  add_device("dev-c", "Kitchen", "kds", hash_current);
  add_device("dev-e", "Door", "display", hash_kept);
  {
    Register listed = Register::in_dir(dir());
    // Six entries, in an order unlike that of the inserted rows, so the events can prove whose
    // order is followed. Three end a row: dev-b, dev-a and dev-c by its current hash. The master
    // is exempt, hash_old is no longer held by dev-c, and dev-gone has no row.
    for (const auto& [device, hash] : std::vector<std::pair<std::string, std::string>>{
             {"dev-b", kHashB}, {master, hash_master}, {"dev-c", hash_old}, {"dev-gone", util::sha256_hex("x")},
             {"dev-a", kHashA}, {"dev-c", hash_current}})
      ASSERT_TRUE(listed.record(entry(device, hash)));
  }
  // Subscribed before the register is attached, because the announcements are made during that
  // call.
  auto revoked_ids = engine().live().subscribe_revoked();
  util::LogCapture logs;
  auto count = engine().devices().set_revocation_register(Register::in_dir(dir()));
  ASSERT_TRUE(count) << count.error().display();
  EXPECT_EQ(*count, 3);

  EXPECT_EQ(state_of("dev-a"), "0|NULL");
  // dev-b was already inactive but still held its hash, so it counts among the three: what matters
  // is the token in the row, not the active flag.
  EXPECT_EQ(state_of("dev-b"), "0|NULL");
  EXPECT_EQ(state_of("dev-c"), "0|NULL");
  // dev-e is not listed in the register and keeps both its token and its active flag.
  EXPECT_EQ(state_of("dev-e"), "1|" + hash_kept);
  EXPECT_EQ(state_of(master), "1|" + hash_master);
  // In the register's order, each as every device event is recorded.
  EXPECT_EQ(events(), (support::Rows{
                          {"1", "device.revoked", "system", "master",
                           R"({"deviceId":"dev-b","name":"Old kiosk","role":"kiosk"})"},
                          {"2", "device.revoked", "system", "master",
                           R"({"deviceId":"dev-a","name":"Bar till","role":"terminal"})"},
                          {"3", "device.revoked", "system", "master",
                           R"({"deviceId":"dev-c","name":"Kitchen","role":"kds"})"},
                      }));
  EXPECT_EQ(broadcast().size(), 3u);
  std::vector<std::string> announced;
  while (auto id = revoked_ids.try_receive()) announced.push_back(*id);
  EXPECT_EQ(announced, (std::vector<std::string>{"dev-b", "dev-a", "dev-c"}));
  // One line sums up the pass, however many tokens it ended.
  EXPECT_EQ(logs.messages(), (std::vector<std::string>{
                                 "3 device token(s) ended earlier were back in this database (a "
                                 "restored backup) and were ended again"}));

  // A second start finds nothing left to end.
  util::LogCapture quiet;
  // The register still lists all six hashes, but the first pass cleared them from the rows, so
  // none matches and no event or log line is added.
  EXPECT_EQ(engine().devices().set_revocation_register(Register::in_dir(dir())), 0);
  EXPECT_EQ(event_count(), 3);
  EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(EndedTokensTest, ADatabaseErrorEndsThePassAndLeavesNoRegisterAttached) {
  {
    Register listed = Register::in_dir(dir());
    ASSERT_TRUE(listed.record(entry("dev-a", kHashA)));
  }
  // Renaming the table makes queries on it fail while the register file itself stays readable, so
  // the error can only come from the database.
  exec("ALTER TABLE device_registry RENAME TO device_registry_away");
  auto count = engine().devices().set_revocation_register(Register::in_dir(dir()));
  ASSERT_FALSE(count);
  EXPECT_TRUE(count.error().is_storage()) << count.error().display();
  // The table is put back before the next token is noted. A missing dev-b in the file then shows
  // that no register was attached, not that the database was still failing.
  exec("ALTER TABLE device_registry_away RENAME TO device_registry");
  engine().devices().note_ended_token("dev-b", kHashB);
  EXPECT_EQ(Register::open(file()).entries(), (std::vector{entry("dev-a", kHashA)}));
  EXPECT_EQ(event_count(), 0);
}

}  // namespace revocations_test
