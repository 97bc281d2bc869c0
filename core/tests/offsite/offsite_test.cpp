// Off-site archives: the age format both ways with the real `age` tool, bounded zstd, the build
// read back by `age -d | zstd -d` and sqlite3, the folder destination, flush, retention, staging
// and the photo refill.
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <date/date.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include "offsite/age.hpp"
#include "offsite/archive.hpp"
#include "offsite/destination.hpp"
#include "offsite/settings.hpp"
#include "support/files.hpp"
#include "support/trading.hpp"
#include "support/venue.hpp"
#include "util/digest.hpp"

namespace offsite_test {

using namespace corvanto;
namespace fs = std::filesystem;
using offsite::OffsiteError;

constexpr int kFast = 10;  // the lowest work factor: each derivation takes milliseconds
constexpr const char* kNow = "2025-01-31T12:34:56Z";
constexpr const char* kPass = "correct horse battery staple";

// Every encryption in these tests at the lowest work factor, not the timed second.
struct FastScrypt : ::testing::Environment {
  // Builds and flushes take no work factor as an argument, so the variable is how the tests reach
  // them. The 1 replaces a value already set outside.
  void SetUp() override { ::setenv("CORVANTO_SCRYPT_WORK_FACTOR", "10", 1); }
};
// Registering during static initialisation runs SetUp before the first test without a main of its
// own. GoogleTest owns and deletes the object; the pointer exists so that the call is made.
const auto* const kFastScrypt = ::testing::AddGlobalTestEnvironment(new FastScrypt);

using corvanto::support::slurp;
using corvanto::support::spill;

// The same n gives the same bytes on each call, so tests can make a photo again rather than keep
// it. The bytes start 0, 131, 6; the i / 7 term keeps blocks of 256 from repeating, so a chunk put
// in the wrong place would show. They include zero bytes, so the text must be handled by length.
std::string sample_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

bool have(const char* tool) { return std::system(fmt::format("command -v {} >/dev/null 2>&1", tool).c_str()) == 0; }

// Runs `age` with `args` on a pseudo-terminal, typing `passphrase` at each prompt for one (age
// reads a passphrase only from a terminal); answers its exit status and what it printed.
std::pair<int, std::string> age_on_terminal(const std::vector<std::string>& args, const std::string& passphrase) {
  int master = -1;
  // The child gets the pseudo-terminal as its controlling terminal and as its standard input,
  // output and error, so prompts and messages both arrive at master.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>("age")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp("age", argv.data());
    // Reached when age could not be started. _exit ends the child without running the destructors
    // and exit handlers it copied from the test process; 127 is the shell's own status for a
    // command not found.
    _exit(127);
  }
  std::string seen;
  // Everything before this offset has been dealt with, so a prompt that stays in seen is answered
  // once.
  std::size_t answered_up_to = 0;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has gone
    seen.append(buf, static_cast<std::size_t>(n));
    // age asks "Enter passphrase..." (and "Confirm passphrase:" when encrypting).
    for (auto at = seen.find("passphrase", answered_up_to); at != std::string::npos;
         at = seen.find("passphrase", answered_up_to)) {
      // A read can end in the middle of a prompt. Without the colon the prompt is incomplete, so
      // the offset stays put and the search starts there again after the next read.
      const auto colon = seen.find(':', at);
      if (colon == std::string::npos) break;
      answered_up_to = colon + 1;
      const std::string typed = passphrase + "\r";
      (void)!::write(master, typed.data(), typed.size());
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  // -1 stands for a child ended by a signal, a value no exit status can equal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seen};
}

// --- The age format -----------------------------------------------------------------------------

TEST(Age, RoundTripsAroundEveryChunkBoundary) {
  // One byte below, at and above kChunk shows whether the last chunk is cut and flagged rightly; 3
  // * kChunk ends on a boundary with no short chunk after it, and 0 must still give a file that
  // opens.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, offsite::age::kChunk - 1, offsite::age::kChunk,
                        offsite::age::kChunk + 1, 3 * offsite::age::kChunk}) {
    const std::string plain = sample_bytes(n);
    auto sealed = offsite::age::encrypt(plain, kPass, kFast);
    ASSERT_TRUE(sealed) << sealed.error().message;
    EXPECT_TRUE(sealed->starts_with("age-encryption.org/v1\n-> scrypt ")) << n;
    auto opened = offsite::age::decrypt(*sealed, kPass);
    ASSERT_TRUE(opened) << n << ": " << opened.error().message;
    EXPECT_EQ(*opened, plain) << n;
  }
}

TEST(Age, AWrongPassphraseATamperedHeaderAndADamagedOrCutPayloadAreRefused) {
  // Two full chunks and one of 100 bytes, each sealed with a 16-byte tag: hence the 3 * 16 in the
  // size sum below.
  const std::string plain = sample_bytes(2 * offsite::age::kChunk + 100);
  auto sealed = offsite::age::encrypt(plain, kPass, kFast);
  ASSERT_TRUE(sealed);
  using K = offsite::age::Error::Kind;

  auto wrong = offsite::age::decrypt(*sealed, "not it");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, K::Key);
  EXPECT_EQ(wrong.error().message, "incorrect passphrase");

  std::string header_changed = *sealed;
  // Changes the first character of the salt, to B if it was A, so that it differs in any case.
  // Another salt derives another key, so the result looks like a wrong passphrase, not like a
  // malformed header.
  header_changed.replace(header_changed.find("scrypt ") + 7, 1, header_changed[header_changed.find("scrypt ") + 7] == 'A' ? "B" : "A");
  auto tampered = offsite::age::decrypt(header_changed, kPass);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error().kind, K::Key);

  std::string flipped = *sealed;
  // The last sealed chunk is 100 + 16 = 116 bytes, so a byte 500 from the end lies in the chunk
  // before it. One flipped bit there must fail that chunk's tag.
  flipped[flipped.size() - 500] ^= 0x01;
  auto damaged = offsite::age::decrypt(flipped, kPass);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, K::Payload);

  // Cut at a chunk boundary: what is left still looks whole unless the last-chunk flag is checked.
  const std::size_t header_and_nonce = sealed->size() - (plain.size() + 3 * 16);
  // Keeps the header, the nonce and the two full sealed chunks, and drops the 116 bytes of the
  // last one.
  const std::string cut = sealed->substr(0, header_and_nonce + 2 * (offsite::age::kChunk + 16));
  auto truncated = offsite::age::decrypt(cut, kPass);
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().kind, K::Payload);

  // Header and nonce alone are refused too: even an empty plaintext has one sealed chunk after
  // them.
  auto no_payload = offsite::age::decrypt(sealed->substr(0, header_and_nonce), kPass);
  ASSERT_FALSE(no_payload);
  EXPECT_EQ(no_payload.error().kind, K::Payload);
}

TEST(Age, FilesOpenWithTheAgeToolAndTheToolsFilesOpenHere) {
  if (!have("age")) GTEST_SKIP() << "the age tool is not installed (scripts/setup installs it)";
  support::TempDir dir;
  const std::string plain = sample_bytes(offsite::age::kChunk * 2 + 17);
  auto sealed = offsite::age::encrypt(plain, kPass, kFast);
  ASSERT_TRUE(sealed);
  spill(dir.path() / "ours.age", *sealed);
  auto [status, said] =
      age_on_terminal({"-d", "-o", (dir.path() / "ours.out").string(), (dir.path() / "ours.age").string()}, kPass);
  ASSERT_EQ(status, 0) << said;
  EXPECT_EQ(slurp(dir.path() / "ours.out"), plain);

  auto [refused, why] =
      age_on_terminal({"-d", "-o", (dir.path() / "wrong.out").string(), (dir.path() / "ours.age").string()}, "nope");
  EXPECT_NE(refused, 0) << why;

  spill(dir.path() / "theirs.txt", plain);
  auto [made, told] = age_on_terminal(
      {"-p", "-o", (dir.path() / "theirs.age").string(), (dir.path() / "theirs.txt").string()}, kPass);
  ASSERT_EQ(made, 0) << told;
  auto opened = offsite::age::decrypt(slurp(dir.path() / "theirs.age"), kPass);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(*opened, plain);
}

// What a crafted header asks for is not derived: a file needing more than this program ever
// writes (plus one step) is refused at once, and the program writes no more than it reads.
TEST(Age, AWorkFactorAboveWhatThisProgramWritesIsRefusedBeforeAnyDerivation) {
  if (!have("age")) GTEST_SKIP() << "the age tool is not installed (scripts/setup installs it)";
  support::TempDir dir;
  spill(dir.path() / "plain.txt", "the books");
  auto [made, told] =
      age_on_terminal({"-p", "-o", (dir.path() / "tool.age").string(), (dir.path() / "plain.txt").string()}, kPass);
  ASSERT_EQ(made, 0) << told;
  const std::string file = slurp(dir.path() / "tool.age");
  const auto stanza = file.find("\n-> scrypt ");
  ASSERT_NE(stanza, std::string::npos);
  // The stanza line ends with the work factor, so its two digits stand right before the next
  // newline. Searching from stanza + 1 skips the newline the match itself begins with.
  const auto factor = file.find('\n', stanza + 1) - 2;
  ASSERT_EQ(file.substr(factor, 2), "18");  // what the tool writes, and this program at most
  std::string crafted = file;
  // 20 is two above the 18 the program writes, the first value past the one extra step allowed.
  crafted.replace(factor, 2, "20");
  auto refused = offsite::age::decrypt(crafted, kPass);
  ASSERT_FALSE(refused);
  // Kind Header is the proof of the order: had a key been derived first, the changed header would
  // have ended in kind Key, as in the tampering test above.
  EXPECT_EQ(refused.error().kind, offsite::age::Error::Kind::Header);
  EXPECT_EQ(refused.error().message, "scrypt work factor too large: 20");

  ::setenv("CORVANTO_SCRYPT_WORK_FACTOR", "22", 1);
  // Reads the factor while 22 is set; the line after restores 10 so that the tests that follow
  // keep to the cheap one. The result must lie in 10 to 18 even when the variable asks for more.
  const int chosen = offsite::age::work_factor();
  ::setenv("CORVANTO_SCRYPT_WORK_FACTOR", "10", 1);
  EXPECT_GE(chosen, 10);
  EXPECT_LE(chosen, 18);
}

// --- Names and the two layers -----------------------------------------------------------------

TEST(ArchiveName, StampAndVersionSlug) {
  // The time loses its dashes and colons and its T becomes a dash; in the version, - and + become
  // _ while dots stay, which leaves the name's own dashes as separators.
  EXPECT_EQ(offsite::archive_name(kNow, "1.4.2-beta+7"), "corvanto-20250131-123456Z-v1.4.2_beta_7-offsite.db.zst.age");
  EXPECT_EQ(offsite::archive_name("2025-01-31T12:34:56Z", "1.4.2"), "corvanto-20250131-123456Z-v1.4.2-offsite.db.zst.age");
  // A shortened time is not an error: its digits are used as far as they go, and no dash or Z is
  // added.
  EXPECT_EQ(offsite::archive_name("2025-01", "x"), "corvanto-202501-vx-offsite.db.zst.age");
}

TEST(Decrypt, TheVersionLineDecidesAndAnEncryptedDestinationRefusesPlainFiles) {
  const std::string line(offsite::age::kVersionLine);
  ASSERT_EQ(line.size(), 21u);
  // Exactly the version line counts as age (and is then a broken age file).
  auto as_age = offsite::decrypt(line, kPass, false);
  ASSERT_FALSE(as_age);
  EXPECT_EQ(as_age.error().kind, OffsiteError::Kind::Decrypt);
  // Twenty bytes of it never do.
  auto plain = offsite::decrypt(line.substr(0, 20), kPass, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, line.substr(0, 20));
  auto refused = offsite::decrypt(line.substr(0, 20), kPass, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "snapshot failed integrity check: this destination is encrypted and the file is not \u2014 it was not "
            "written by this venue");
  // An empty passphrase leaves the bytes as they are; an age file is opened even when not required.
  auto same = offsite::encrypt("frame", "");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, "frame");
  auto sealed = offsite::encrypt("frame", kPass);
  ASSERT_TRUE(sealed);
  auto opened = offsite::decrypt(*sealed, kPass, false);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "frame");
  auto wrong = offsite::decrypt(*sealed, "other", false);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "decrypt: incorrect passphrase");
}

TEST(Decompress, TheBoundIsInclusiveAndDamagedOrCutFramesAreRefused) {
  const std::string plain = sample_bytes(100000);
  auto frame = offsite::compress(plain);
  ASSERT_TRUE(frame);
  std::string out;
  auto collect = [&](std::string_view b) -> std::expected<void, std::string> {
    out += b;
    return {};
  };
  auto whole = offsite::decompress_bounded(*frame, collect, plain.size());
  ASSERT_TRUE(whole) << whole.error().display();
  EXPECT_EQ(*whole, plain.size());
  EXPECT_EQ(out, plain);

  // The same frame with a bound one byte too small: 99999 for 100000 bytes. out may have grown by
  // then, so it is compared before this call and not after.
  auto past = offsite::decompress_bounded(*frame, collect, plain.size() - 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().display(), fmt::format("snapshot failed integrity check: the archive expands past {} bytes",
                                                plain.size() - 1));

  // A frame cut in half, bytes without the zstd magic, and no bytes at all. Empty input is an
  // error, not an archive of length zero.
  for (const std::string& bad : {frame->substr(0, frame->size() / 2), std::string("not a zstd frame at all"),
                                 std::string()}) {
    auto refused = offsite::decompress_bounded(bad, collect);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, OffsiteError::Kind::Io) << refused.error().display();
  }
}

// The zstd tool's frame names its size: one naming more than the bound is refused before a byte
// is written.
TEST(Decompress, AFrameIsHeldToTheSizeItsHeaderNames) {
  if (!have("zstd")) GTEST_SKIP() << "the zstd tool is not installed";
  support::TempDir dir;
  constexpr std::uint64_t kSize = 4 << 20;
  spill(dir.path() / "zeros", std::string(kSize, '\0'));
  ASSERT_EQ(std::system(fmt::format("zstd -q '{}' -o '{}'", (dir.path() / "zeros").string(),
                                    (dir.path() / "zeros.zst").string()).c_str()), 0);
  const std::string frame = slurp(dir.path() / "zeros.zst");
  ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), kSize);
  std::uint64_t seen = 0;
  auto count = [&](std::string_view b) -> std::expected<void, std::string> {
    seen += b.size();
    return {};
  };
  // The header names 4194304 bytes and the bound is 1048576. A sink that saw nothing shows that
  // the refusal came from the header and not from counting.
  auto past = offsite::decompress_bounded(frame, count, kSize / 4);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().display(),
            fmt::format("snapshot failed integrity check: the archive expands past {} bytes", kSize / 4));
  EXPECT_EQ(seen, 0u);
  // Two frames end to end are one valid zstd stream, so the declared sizes add up: 8388608 here.
  // Reading just the first header would halve it.
  EXPECT_EQ(offsite::declared_size(frame + frame), 2 * kSize);

}

#if !defined(CORVANTO_SANITIZED) && defined(NDEBUG)
// 4 GiB through the real bound; only an optimised build gets through it in reasonable time.
TEST(Decompress, FourGibibytesPassAndOneByteMoreDoesNot) {
  // Compresses size zero bytes in pieces of 1 MiB, so the 4 GiB are never held in memory. The
  // total is not told to zstd, so the frame header names no size and the bound has to be kept by
  // counting.
  auto frame_of = [](std::uint64_t size) {
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    std::string buf(ZSTD_CStreamOutSize(), '\0');
    for (std::uint64_t left = size; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
      left -= n;
      ZSTD_inBuffer in{zeros.data(), n, 0};
      // The last piece closes the frame. With the bound plus one, 4096 full pieces are followed by
      // one of a single byte.
      const auto mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
      for (bool done = false; !done;) {
        ZSTD_outBuffer o{buf.data(), buf.size(), 0};
        const std::size_t rest = ZSTD_compressStream2(cctx.get(), &o, &in, mode);
        out.append(buf.data(), o.pos);
        // While continuing, a piece is done once its input is consumed; at the end, zstd must
        // return 0, or bytes still in its buffers would be lost and the frame cut short.
        done = mode == ZSTD_e_end ? rest == 0 : in.pos == in.size;
      }
    }
    return out;
  };
  auto count_only = [](std::string_view) -> std::expected<void, std::string> { return {}; };
  auto at_bound = offsite::decompress_bounded(frame_of(offsite::kExpansionBound), count_only);
  ASSERT_TRUE(at_bound) << at_bound.error().display();
  EXPECT_EQ(*at_bound, offsite::kExpansionBound);
  auto past = offsite::decompress_bounded(frame_of(offsite::kExpansionBound + 1), count_only);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().display(), "snapshot failed integrity check: the archive expands past 4294967296 bytes");
}
#endif

// --- Building ---------------------------------------------------------------------------------

// A venue with three events and two cached photos of the same bytes under two urls, and one other.
class Built : public ::testing::Test {
 protected:
  // Three urls but two distinct contents: what counts urls gives 3, what counts files gives 2. The
  // events run from 2025-01-29 to 2025-01-30, the later date being the covered_date expected of a
  // build.
  Built() {
    support::add_events(venue_.conn(), 3, "2025-01-29", "2025-01-30");
    add_photo("https://cdn/a.jpg", "image/jpeg", "same bytes");
    add_photo("https://cdn/b.jpg", "image/jpeg", "same bytes");
    add_photo("https://cdn/c.png", "image/png", sample_bytes(5000));
  }
  void add_photo(const std::string& url, const std::string& type, const std::string& bytes) {
    SQLite::Statement q(venue_.conn(),
                        "INSERT INTO image_cache (url, content_type, bytes, fetched_at) VALUES (?1, ?2, ?3, ?4)");
    q.bind(1, url);
    q.bind(2, type);
    q.bind(3, bytes.data(), static_cast<int>(bytes.size()));
    q.bind(4, "2025-01-01T00:00:00Z");
    q.exec();
  }
  offsite::QueuedBuild build(std::string_view passphrase) {
    auto built = offsite::build_to_queue(venue_.conn(), data_.path(), passphrase, kNow, "1.4.2-beta+7");
    if (!built) ADD_FAILURE() << built.error().display();
    return built.value_or(offsite::QueuedBuild{});
  }
  fs::path queued_file(const offsite::QueuedBuild& b) const { return data_.path() / "offsite-queue" / b.name; }
  std::string sqlite3(const fs::path& db, const std::string& sql) {
    const fs::path out = data_.path() / "sqlite3.out";
    // The statement stands between double quotes for the shell, so it must not contain double
    // quotes, $ or backticks. Error output joins the same file, so a failed run comes back as text
    // that shows in the failed comparison.
    const int rc = std::system(fmt::format("sqlite3 '{}' \"{}\" > '{}' 2>&1", db.string(), sql, out.string()).c_str());
    std::string text = slurp(out);
    if (rc != 0) return "sqlite3 failed: " + text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  support::Venue venue_;
  support::TempDir data_;
};

TEST_F(Built, TheArchiveOpensWithAgeThenZstdAndHoldsTheLogAndAManifestButNoPhotos) {
  if (!have("age") || !have("zstd") || !have("sqlite3")) GTEST_SKIP() << "age, zstd or sqlite3 missing";
  const auto built = build(kPass);
  EXPECT_EQ(built.name, "corvanto-20250131-123456Z-v1.4.2_beta_7-offsite.db.zst.age");
  EXPECT_EQ(built.events, 3);
  EXPECT_EQ(built.covered_date, std::optional<std::string>("2025-01-30"));
  EXPECT_EQ(built.archive_bytes, static_cast<std::int64_t>(fs::file_size(queued_file(built))));
  EXPECT_FALSE(fs::exists(data_.path() / "offsite-tmp"));
  EXPECT_TRUE(slurp(queued_file(built)).starts_with("age-encryption.org/v1\n"));

  const fs::path zst = data_.path() / "archive.zst";
  const fs::path db = data_.path() / "corvanto.db";
  auto [status, said] = age_on_terminal({"-d", "-o", zst.string(), queued_file(built).string()}, kPass);
  ASSERT_EQ(status, 0) << said;
  ASSERT_EQ(std::system(fmt::format("zstd -q -d '{}' -o '{}'", zst.string(), db.string()).c_str()), 0);
  EXPECT_EQ(sqlite3(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sqlite3(db, "SELECT COUNT(*) FROM order_events"), "3");
  // Emptying the table is not enough by itself: SQLite can leave deleted content in its free
  // pages, so the last check searches the raw file for 64 bytes from inside a photo.
  EXPECT_EQ(sqlite3(db, "SELECT COUNT(*) FROM image_cache"), "0");
  // The manifest keeps url and hash in place of the bytes; a.jpg and b.jpg carry the same hash,
  // and the refill finds a photo's file by it.
  EXPECT_EQ(sqlite3(db, "SELECT url || ' ' || sha256 FROM backup_photo_manifest ORDER BY url"),
            fmt::format("https://cdn/a.jpg {0}\nhttps://cdn/b.jpg {0}\nhttps://cdn/c.png {1}",
                        util::sha256_hex("same bytes"), util::sha256_hex(sample_bytes(5000))));
  // The photo bytes are gone from the file, not only from the table.
  EXPECT_EQ(slurp(db).find(sample_bytes(5000).substr(1000, 64)), std::string::npos);
}

TEST_F(Built, AnEmptyPassphraseQueuesABareZstdFrameUnderTheSameName) {
  const auto built = build("");
  EXPECT_EQ(built.name, "corvanto-20250131-123456Z-v1.4.2_beta_7-offsite.db.zst.age");
  const std::string file = slurp(queued_file(built));
  EXPECT_EQ(file.substr(0, 4), std::string("\x28\xb5\x2f\xfd", 4));  // the zstd magic
  // The name ends in .age even without encryption, so the content decides: a destination held to
  // be encrypted refuses this file whatever it is called.
  auto refused = offsite::decrypt(file, "", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, OffsiteError::Kind::Integrity);
}

TEST_F(Built, AnEmptyLogHasNoCoveredDate) {
  venue_.conn().exec("DELETE FROM order_events");
  const auto built = build("");
  EXPECT_EQ(built.events, 0);
  EXPECT_EQ(built.covered_date, std::nullopt);
}

// --- Destination, flush, staging, refill --------------------------------------------------------

TEST(LocalPath, KeysCannotLeaveTheFolder) {
  offsite::LocalPath dest("/srv/backups");
  // Empty key, leading, trailing and doubled slash, parent steps at the front and in the middle,
  // colon and backslash: each is refused as text instead of being cleaned up.
  for (const char* bad : {"", "/archives", "archives/", "archives//x", "../x", "archives/../../x", "a:b", "a\\..\\b"}) {
    auto refused = dest.abs(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().display(), fmt::format("destination: bad relative path: {}", bad));
  }
  EXPECT_EQ(dest.abs("photos/ab.age").value(), fs::path("/srv/backups/photos/ab.age"));
}

TEST(LocalPath, AMissingFolderIsNotConnectedAndAPlainFileIsNotWritable) {
  support::TempDir dir;
  offsite::LocalPath missing(dir.path() / "usb");
  auto gone = missing.probe();
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().display(),
            "destination: the folder does not exist or is not connected: " + (dir.path() / "usb").string());
  spill(dir.path() / "file", "x");
  offsite::LocalPath file(dir.path() / "file");
  auto not_writable = file.probe();
  ASSERT_FALSE(not_writable);
  EXPECT_TRUE(not_writable.error().display().starts_with("destination: the folder is not writable: "))
      << not_writable.error().display();
  offsite::LocalPath fine(dir.path());
  EXPECT_TRUE(fine.probe());
  EXPECT_FALSE(fs::exists(dir.path() / ".corvanto-write-probe"));
  // A subfolder that does not exist yet lists as empty, so a new destination is no error.
  EXPECT_EQ(fine.list("archives").value(), std::vector<std::string>{});
}

// A share mounted read-only, in a mount namespace of a child process so that nothing else sees it.
TEST(LocalPath, AReadOnlyMountIsNotWritable) {
  support::TempDir dir;
  const fs::path share = dir.path() / "share";
  fs::create_directory(share);
  int fds[2];
  // Expectations that fail in a forked child would not reach the parent's test result, so the
  // child sends its answer as text through a pipe and the parent judges it.
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said = "skip";
    // Each step needs the one before: a namespace of its own, then private propagation so the
    // mounts do not travel back, then the share bound onto itself, then the remount, since a bind
    // mount takes the read-only flag in a second call. If one fails, for want of privilege for
    // instance, said stays "skip".
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount(share.c_str(), share.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        ::mount(nullptr, share.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
      auto probed = offsite::LocalPath(share).probe();
      said = probed ? "written" : probed.error().display();
    }
    (void)!::write(fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buf[256];
  // The loop ends when the write end is closed on both sides, which is why the parent closes its
  // own copy first.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  if (said == "skip") GTEST_SKIP() << "no mount namespace can be made here";
  // Root ignores permission bits but not a read-only mount, so the check holds for root as well.
  EXPECT_EQ(said, "destination: the folder is not writable: Read-only file system");
}

// An archive bigger than the disk of the backups folder (a small tmpfs, in a mount namespace of a
// child process) stops while room is left for the live database.
TEST(Staging, AnArchiveLargerThanTheFreeSpaceStopsShortOfFillingTheDisk) {
  if (!have("zstd")) GTEST_SKIP() << "the zstd tool is not installed";
  support::TempDir data;
  support::TempDir share;
  fs::create_directories(data.path() / "backups");
  fs::create_directories(share.path() / "archives");
  // From a pipe the tool writes no size into the frame, unless it is told the size.
  const std::string unsized = "corvanto-20250101-000000Z-v1-offsite.db.zst.age";
  const std::string sized = "corvanto-20250102-000000Z-v1-offsite.db.zst.age";
  // Both hold 201326592 zero bytes, 192 MiB, twice the 96 MiB of the tmpfs, yet compress to very
  // little. The sized one can be refused from its header; the other names no size, so the space
  // has to be watched while it unpacks.
  for (const auto& [name, option] : {std::pair{unsized, ""}, std::pair{sized, "--stream-size=201326592"}})
    ASSERT_EQ(std::system(fmt::format("head -c 201326592 /dev/zero | zstd -q -c {} > '{}'", option,
                                      (share.path() / "archives" / name).string()).c_str()), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said = "skip";
    const fs::path backups = data.path() / "backups";
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", backups.c_str(), "tmpfs", 0, "size=96m") == 0) {
      offsite::LocalPath dest(share.path());
      said.clear();
      for (const std::string& name : {unsized, sized}) {
        // The files are bare zstd frames in spite of their names, hence the empty passphrase and
        // no demand for encryption.
        auto staged = offsite::stage_archive_into_backups(data.path(), dest, name, "", false);
        said += staged ? "staged" : staged.error().display();
        said += fs::is_empty(backups) ? "|nothing left behind\n" : "|files left behind\n";
      }
    }
    (void)!::write(fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  if (said == "skip") GTEST_SKIP() << "no mount namespace can be made here";
  std::istringstream lines(said);
  int refused = 0;
  for (std::string line; std::getline(lines, line); ++refused) {
    EXPECT_TRUE(line.starts_with("io: no room to unpack the archive: it expands past the ")) << line;
    EXPECT_TRUE(line.ends_with("|nothing left behind")) << line;
  }
  // Counting the lines catches a child that died early and sent fewer than two.
  EXPECT_EQ(refused, 2) << said;
}

TEST_F(Built, AFlushSendsTheQueueAndEachPhotoOnceThenStagingAndRefillBringThemBack) {
  const auto built = build(kPass);
  support::TempDir share;
  offsite::LocalPath dest(share.path());
  auto report = offsite::flush(offsite::borrowed(venue_.conn()), data_.path(), dest, kPass);
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->uploaded, std::vector<std::string>{built.name});
  EXPECT_EQ(report->photos_uploaded, 2);  // a.jpg and b.jpg share one file
  EXPECT_EQ(report->photos_skipped, 1);
  EXPECT_TRUE(report->pruned.empty());
  EXPECT_EQ(offsite::queued(data_.path()).value(), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(share.path() / "archives" / built.name));
  // Photos are named by the hash of their plain bytes. Encrypting the same photo twice gives
  // different files, so a name taken from the stored bytes could not show that it is already
  // there.
  const fs::path photo = share.path() / "photos" / (util::sha256_hex("same bytes") + ".age");
  ASSERT_TRUE(fs::exists(photo));
  EXPECT_EQ(offsite::decrypt(slurp(photo), kPass, true).value(), "same bytes");

  // A second flush finds every photo there.
  auto again = offsite::flush(offsite::borrowed(venue_.conn()), data_.path(), dest, kPass);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->photos_uploaded, 0);
  EXPECT_EQ(again->photos_skipped, 3);

  // A wrong passphrase and a damaged copy are refused, and leave nothing in backups.
  auto wrong = offsite::stage_archive_into_backups(data_.path(), dest, built.name, "wrong", true);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, OffsiteError::Kind::Decrypt);
  std::string damaged = slurp(share.path() / "archives" / built.name);
  // Without its last 10 bytes the final chunk fails to open. That comes back as Io, whereas the
  // wrong passphrase above is Decrypt, so a caller can tell a bad copy from a bad passphrase.
  spill(share.path() / "archives" / "damaged.zst.age", damaged.substr(0, damaged.size() - 10));
  auto cut = offsite::stage_archive_into_backups(data_.path(), dest, "damaged.zst.age", kPass, true);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, OffsiteError::Kind::Io) << cut.error().display();
  EXPECT_FALSE(fs::exists(data_.path() / "backups" / "damaged"));
  EXPECT_FALSE(fs::exists(data_.path() / "backups" / "damaged.part"));
  for (const char* bad : {"", "a/b", "a:b", "a\\b", "x..y"}) {
    auto refused = offsite::stage_archive_into_backups(data_.path(), dest, bad, kPass, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), fmt::format("destination: not an archive name: {}", bad));
  }

  auto staged = offsite::stage_archive_into_backups(data_.path(), dest, built.name, kPass, true);
  ASSERT_TRUE(staged) << staged.error().display();
  EXPECT_EQ(*staged, "corvanto-20250131-123456Z-v1.4.2_beta_7-offsite.db");
  auto restored = support::connect_copy(data_.path() / "backups" / *staged);
  EXPECT_EQ(offsite::refill_needed(restored).value(), true);

  // The refill fetches the shared file for both urls; a photo whose file is gone stays missing.
  fs::remove(share.path() / "photos" / (util::sha256_hex(sample_bytes(5000)) + ".age"));
  auto refilled = offsite::refill_photos(offsite::borrowed(restored), dest, kPass, true, kNow);
  ASSERT_TRUE(refilled) << refilled.error().display();
  EXPECT_EQ(refilled->refilled, 2);
  // A photo that is gone is counted and does not fail the refill; the need stays true afterwards,
  // so it can be tried again.
  EXPECT_EQ(refilled->missing, 1);
  SQLite::Statement q(restored, "SELECT COUNT(*) FROM image_cache WHERE CAST(bytes AS TEXT) = 'same bytes'");
  q.executeStep();
  EXPECT_EQ(q.getColumn(0).getInt(), 2);
  EXPECT_EQ(offsite::refill_needed(restored).value(), true);
}

TEST_F(Built, APhotoFileOfOtherBytesIsCountedMissingAndAPlainOneAtAnEncryptedDestinationToo) {
  support::TempDir share;
  offsite::LocalPath dest(share.path());
  const auto built = build(kPass);
  ASSERT_TRUE(offsite::flush(offsite::borrowed(venue_.conn()), data_.path(), dest, kPass));
  auto staged = offsite::stage_archive_into_backups(data_.path(), dest, built.name, kPass, true);
  ASSERT_TRUE(staged);
  auto restored = support::connect_copy(data_.path() / "backups" / *staged);
  // This file opens with the right passphrase but its content has another hash than its name, so
  // it must not be stored. The next one has the right content but is not encrypted, and is refused
  // for that. Two urls and one make the 3 missing.
  spill(share.path() / "photos" / (util::sha256_hex("same bytes") + ".age"), offsite::encrypt("other", kPass).value());
  spill(share.path() / "photos" / (util::sha256_hex(sample_bytes(5000)) + ".age"), sample_bytes(5000));
  auto refilled = offsite::refill_photos(offsite::borrowed(restored), dest, kPass, true, kNow);
  ASSERT_TRUE(refilled) << refilled.error().display();
  EXPECT_EQ(refilled->refilled, 0);
  EXPECT_EQ(refilled->missing, 3);
}

TEST_F(Built, AFolderThatCannotBeReachedLeavesTheArchiveQueued) {
  const auto built = build(kPass);
  support::TempDir share;
  offsite::LocalPath dest(share.path() / "unplugged");
  auto failed = offsite::flush(offsite::borrowed(venue_.conn()), data_.path(), dest, kPass);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, OffsiteError::Kind::Destination);
  // The archive leaves the queue on upload, not on trying, so a later flush can send it.
  EXPECT_EQ(offsite::queued(data_.path()).value(), std::vector<std::string>{built.name});
}

// --- Retention ----------------------------------------------------------------------------------

std::string named(date::sys_days day, int hhmmss = 10000) {
  // The number is padded to six digits: 10000 reads 010000, one o'clock, and 5 reads 000005.
  return fmt::format("corvanto-{}-{:06}Z-v1.0.0-offsite.db.zst.age", date::format("%Y%m%d", day), hhmmss);
}

TEST(Retention, FortyDaysKeepSevenDaysFourWeeksAndTwelveMonths) {
  using namespace date;
  const sys_days first = sys_days(year(2025) / 1 / 1);
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back(named(first + days(i)));
  // Neither this name nor the next carries a real date, the second being 31 February, so retention
  // must leave both alone.
  names.push_back("notes.txt");
  names.push_back("corvanto-20250231-010000Z-v1.0.0-offsite.db.zst.age");
  std::sort(names.begin(), names.end());
  const auto losers = offsite::retention_losers(names);
  std::set<std::string> kept(names.begin(), names.end());
  for (const auto& l : losers) kept.erase(l);
  // 2025-01-01 .. 2025-02-09 (a Sunday): the 7 newest days (Feb 3-9, ISO week 6), the newest of
  // weeks 5, 4, 3 (Feb 2, Jan 26, Jan 19), the newest of January (Jan 31).
  const std::set<std::string> expected{
      named(sys_days(year(2025) / 2 / 9)),  named(sys_days(year(2025) / 2 / 8)),
      named(sys_days(year(2025) / 2 / 7)),  named(sys_days(year(2025) / 2 / 6)),
      named(sys_days(year(2025) / 2 / 5)),  named(sys_days(year(2025) / 2 / 4)),
      named(sys_days(year(2025) / 2 / 3)),  named(sys_days(year(2025) / 2 / 2)),
      named(sys_days(year(2025) / 1 / 26)), named(sys_days(year(2025) / 1 / 19)),
      named(sys_days(year(2025) / 1 / 31)), "notes.txt",
      "corvanto-20250231-010000Z-v1.0.0-offsite.db.zst.age"};
  EXPECT_EQ(kept, expected);
  // 7 days, 3 further weeks and 1 further month are 11 archives kept; the two undated names are
  // not among the 40.
  EXPECT_EQ(losers.size(), 40u - 11u);
  EXPECT_TRUE(std::is_sorted(losers.begin(), losers.end(), std::greater<>()));  // newest first
}

TEST(Retention, ISOWeeksSpanTheNewYearAndTheNewerOfOneDateWins) {
  using namespace date;
  // Jan 1-7 fill the date list. 2024-12-31 then takes December; 2024-12-30 is in ISO week
  // (2025, 1) with 2025-01-01, already held, so nothing keeps it; 2024-12-29 is week (2024, 52).
  std::vector<std::string> names;
  for (int i = 1; i <= 7; ++i) names.push_back(named(sys_days(year(2025) / 1 / i)));
  for (int d : {29, 30, 31}) names.push_back(named(sys_days(year(2024) / 12 / d)));
  // Written at 00:00:05, against 01:00:00 for the other archive of 7 January. A date counts once,
  // for its newest archive.
  names.push_back(named(sys_days(year(2025) / 1 / 7), 5));  // the older of two on the newest date
  std::sort(names.begin(), names.end());
  EXPECT_EQ(offsite::retention_losers(names),
            (std::vector<std::string>{named(sys_days(year(2025) / 1 / 7), 5), named(sys_days(year(2024) / 12 / 30))}));
}

}  // namespace offsite_test

// --- Settings, stamps and the archive list ---------------------------------------------------------

namespace offsite_settings_test {

using namespace corvanto;

void set(SQLite::Database& conn, const char* key, const std::optional<std::string>& value) {
  // Deleting first makes this an insert or a replacement alike, and std::nullopt leaves the key
  // absent. The row is written directly, so malformed values can be stored too.
  SQLite::Statement del(conn, "DELETE FROM venue_config WHERE key = ?1");
  del.bind(1, key);
  del.exec();
  if (!value) return;
  SQLite::Statement q(conn, "INSERT INTO venue_config (key, value) VALUES (?1, ?2)");
  q.bind(1, key);
  q.bind(2, *value);
  q.exec();
}

TEST(OffsiteSettings, OnlyTheExactWordFalseTurnsEncryptionOff) {
  support::Venue venue;
  // The stored text is compared as it stands, without trimming, folding case or reading JSON.
  // These unclear values, and an absent one, leave encryption on.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"false", false}, {" false", true}, {"FALSE", true}, {"0", true}, {"\"false\"", true}, {std::nullopt, true}};
  for (const auto& [stored, on] : cases) {
    set(venue.conn(), "backup.encrypted", stored);
    EXPECT_EQ(offsite::offsite_encrypted_of(venue.conn()), on) << stored.value_or("<absent>");
  }
}

TEST(OffsiteSettings, ADestinationReadsOnlyWhenWholeAndNamesTheSameFolderAsJson) {
  support::Venue venue;
  // In turn: no path, an unknown kind, text that is not JSON, and JSON that is not an object. Each
  // reads as no destination.
  for (const char* bad : {R"({"kind":"localPath"})", R"({"kind":"usb","path":"/x"})", "/mnt/usb", "[]"}) {
    set(venue.conn(), "backup.destination", bad);
    EXPECT_EQ(offsite::offsite_destination_of(venue.conn()), std::nullopt) << bad;
  }
  set(venue.conn(), "backup.destination", R"({"path":"/mnt/usb","kind":"localPath","extra":1})");
  ASSERT_TRUE(offsite::offsite_destination_of(venue.conn()));
  EXPECT_EQ(offsite::destination_text(*offsite::offsite_destination_of(venue.conn())),
            R"({"kind":"localPath","path":"/mnt/usb"})");
  // An Android folder is a valid setting, so parsing accepts it; the refusal comes when a provider
  // is asked for.
  auto android = offsite::destination_from_json(nlohmann::json::parse(R"({"kind":"androidFolder","uri":"u","label":"l"})"));
  ASSERT_TRUE(android);
  auto provider = offsite::offsite_provider(*android);
  ASSERT_FALSE(provider);
  EXPECT_EQ(provider.error(), "this backup folder was chosen on an Android device and is reachable only there");

  // Both sides are compared as JSON, so spacing and key order do not matter. Text that does not
  // parse can still equal the same text, as "/a{" does below.
  EXPECT_TRUE(offsite::same_destination(R"({"kind":"localPath","path":"/a"})", R"({ "path": "/a", "kind": "localPath" })"));
  EXPECT_FALSE(offsite::same_destination(R"({"kind":"localPath","path":"/a"})", R"({"kind":"localPath","path":"/b"})"));
  EXPECT_TRUE(offsite::same_destination("/a{", "/a{"));
  EXPECT_FALSE(offsite::same_destination("/a", R"({"kind":"localPath","path":"/a"})"));
}

TEST(OffsiteSettings, StampsOfAnotherFolderAreNotCurrent) {
  support::Venue venue;
  SQLite::Database& conn = venue.conn();
  EXPECT_TRUE(offsite::offsite_stamps_current(conn).value());  // none written yet
  offsite::sync_state_stamp(conn, offsite::kLastDestination, R"({"kind":"localPath","path":"/a"})");
  // A stamp exists but no destination does, so they do not match; compare the first check, where
  // no stamp at all counts as current.
  EXPECT_FALSE(offsite::offsite_stamps_current(conn).value());  // nothing configured
  set(conn, "backup.destination", R"({"path":"/a","kind":"localPath"})");
  EXPECT_TRUE(offsite::offsite_stamps_current(conn).value());
  set(conn, "backup.destination", R"({"kind":"localPath","path":"/b"})");
  EXPECT_FALSE(offsite::offsite_stamps_current(conn).value());
  offsite::sync_state_stamp(conn, offsite::kLastDestination, std::nullopt);
  EXPECT_EQ(offsite::sync_state_get(conn, offsite::kLastDestination).value(), std::nullopt);
}

TEST(OffsiteSettings, ArchiveNamesCarryTheirTimeAndListNewestFirst) {
  // Sorting is by name, descending, which for dated names is newest first and puts notes.txt on
  // top. The time is read by digit count alone: month 13 comes through as 2025-13-01, while seven
  // date digits or an x among the six of the time give none.
  const auto listed = offsite::archives_from_names({"corvanto-20250131-123456Z-v1-offsite.db.zst.age",
                                                    "corvanto-20251301-000000-anything", "notes.txt",
                                                    "corvanto-2025013-123456Z", "corvanto-20250131-12345xZ-v1",
                                                    "corvanto-20250201-000000Z-v1-offsite.db.zst.age"});
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const auto& a : listed) got.emplace_back(a.name, a.created_at);
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected{
      {"notes.txt", std::nullopt},
      {"corvanto-20251301-000000-anything", "2025-13-01T00:00:00Z"},
      {"corvanto-20250201-000000Z-v1-offsite.db.zst.age", "2025-02-01T00:00:00Z"},
      {"corvanto-20250131-12345xZ-v1", std::nullopt},
      {"corvanto-20250131-123456Z-v1-offsite.db.zst.age", "2025-01-31T12:34:56Z"},
      {"corvanto-2025013-123456Z", std::nullopt}};
  EXPECT_EQ(got, expected);
}

}  // namespace offsite_settings_test
