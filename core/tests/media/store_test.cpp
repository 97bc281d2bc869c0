// The kiosk media store: names, pieces in order, the digest check, range reads, pruning, and the
// private, link-refusing file handling.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "media/store.hpp"
#include "media/store_seam.hpp"
#include "support/venue.hpp"
#include "util/digest.hpp"

using namespace corvanto;
using media::MediaError;
using media::MediaStore;
using Kind = MediaError::Kind;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class MediaStoreTest : public ::testing::Test {
 protected:
  MediaStoreTest() { store.emplace(root / "data" / "kiosk-media"); }

  template <class T>
  static Kind kind(const media::MediaResult<T>& result) {
    return result ? Kind::Io : result.error().kind;
  }
  static mode_t mode(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
  }

  support::TempDir temp;
  fs::path root = temp.path();
  std::optional<MediaStore> store;
  const std::string film = "the film";
  const std::string name = util::sha256_hex(film);
};

// Holds the first writer to reach the store's write (through the test seam) until the test lets
// it go, and notes whether another writer reaches the write meanwhile. The seam is set for as
// long as this lives.
class HeldWriter {
 public:
  HeldWriter() {
    current_ = this;
    media::seam::after_offset_check = &HeldWriter::at_write;
  }
  ~HeldWriter() {
    media::seam::after_offset_check = nullptr;
    current_ = nullptr;
  }

  void wait_until_first_is_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrivals_ > 0; });
  }
  bool second_reaches_write_within(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return arrivals_ > 1; });
  }
  void let_first_go() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static void at_write() {
    HeldWriter& self = *current_;
    std::unique_lock lock(self.mutex_);
    const bool is_first = ++self.arrivals_ == 1;
    self.changed_.notify_all();
    if (is_first) self.changed_.wait(lock, [&] { return self.released_; });
  }

  static inline HeldWriter* current_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrivals_ = 0;
  bool released_ = false;
};

// Counts the hashings a writer's helper has ended (through the test seam) while this lives.
class Hashings {
 public:
  Hashings() {
    current_ = this;
    media::seam::after_hashing = &Hashings::ended;
  }
  ~Hashings() {
    media::seam::after_hashing = nullptr;
    current_ = nullptr;
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  void wait_for(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= n; });
  }

 private:
  static void ended() {
    Hashings& self = *current_;
    std::lock_guard lock(self.mutex_);
    ++self.count_;
    self.changed_.notify_all();
  }

  static inline Hashings* current_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

}  // namespace

// A writer keeps the digest as it goes, of what was there before it began too; the held file is
// the named bytes, and a wrong byte anywhere (in what was there or in a piece) is refused.
TEST_F(MediaStoreTest, AWritersPiecesAreHeldOnlyWhenTheyHashToTheName) {
  std::string big(3000001, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  struct Case {
    const char* what;
    std::string content;
    std::size_t before;  // bytes an earlier writer left
    std::size_t piece;
    std::optional<std::size_t> wrong_byte;
  };
  for (const auto& c : std::vector<Case>{
           {"from nothing", film, 0, 4, std::nullopt},
           {"on from a part", film, 4, 3, std::nullopt},
           {"a whole part", film, film.size(), 1, std::nullopt},
           {"several hashing chunks", big, 1000000, 300000, std::nullopt},
           {"wrong in the part", big, 1000000, 300000, 10},
           {"wrong in a piece", big, 1000000, 300000, 2999999},
       }) {
    SCOPED_TRACE(c.what);
    const MediaStore own(root / c.what);  // the same film held by one case is not held by the next
    const auto named = util::sha256_hex(c.content);
    std::string sent = c.content;
    if (c.wrong_byte) sent[*c.wrong_byte] ^= 1;
    const auto bytes = bytes_of(sent);
    const std::span<const std::uint8_t> all(bytes);
    if (c.before > 0) {
      ASSERT_TRUE(own.append(named, 0, all.first(c.before)));
    }
    auto writer = own.writer(named);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->length(), c.before);
    for (std::size_t at = c.before; at < all.size(); at += c.piece)
      ASSERT_EQ(writer->append(all.subspan(at, std::min(c.piece, all.size() - at))),
                std::min(at + c.piece, all.size()));
    if (c.wrong_byte) {
      EXPECT_EQ(kind(writer->finish()), Kind::Mismatch);
      EXPECT_FALSE(fs::exists(*own.part(named)));
      EXPECT_EQ(own.held(named).value(), std::nullopt);
      continue;
    }
    EXPECT_EQ(writer->finish(), c.content.size());
    std::ifstream in(*own.file(named), std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == c.content);
    EXPECT_FALSE(fs::exists(*own.part(named)));
  }
}

// Another writer of the name between a writer's pieces: its digest no longer stands for the file,
// which is then hashed afresh; bytes that moved the part's end make the writer's next piece late.
TEST_F(MediaStoreTest, AWriterDoesNotTrustItsDigestOnceAnotherWroteTheName) {
  Hashings hashings;
  // Rewritten to other bytes of the same length after the writer had hashed its own, then to the
  // same bytes: only the film is held.
  for (const auto& [rewrite, held] : {std::pair{"xyz ", false}, std::pair{"the ", true}}) {
    SCOPED_TRACE(rewrite);
    auto writer = store->writer(name);
    ASSERT_TRUE(writer);
    const int hashed = hashings.count();
    ASSERT_EQ(writer->append(bytes_of("the ")), 4u);
    hashings.wait_for(hashed + 1);
    ASSERT_TRUE(store->begin(name));
    ASSERT_TRUE(store->append(name, 0, bytes_of(rewrite)));
    ASSERT_EQ(writer->append(bytes_of("film")), 8u);
    if (held)
      EXPECT_EQ(writer->finish(), 8u);
    else
      EXPECT_EQ(kind(writer->finish()), Kind::Mismatch);
    EXPECT_EQ(store->held(name).value().has_value(), held);
  }

  const std::string other = util::sha256_hex("other");
  auto late = store->writer(other);
  ASSERT_TRUE(late);
  ASSERT_EQ(late->append(bytes_of("oth")), 3u);
  ASSERT_TRUE(store->append(other, 3, bytes_of("er")));
  EXPECT_EQ(kind(late->append(bytes_of("er"))), Kind::OutOfOrder);
}

TEST_F(MediaStoreTest, AFileArrivesInPiecesAndIsHeldOnceItsDigestMatches) {
  EXPECT_FALSE(fs::exists(store->dir()));  // nothing made until a file begins
  ASSERT_TRUE(store->begin(name));
  EXPECT_EQ(store->append(name, 0, bytes_of("the ")), 4u);
  EXPECT_EQ(kind(store->append(name, 10, bytes_of("x"))), Kind::OutOfOrder);
  EXPECT_EQ(store->part_len(name), 4u);
  EXPECT_EQ(store->append(name, 4, bytes_of("film")), 8u);
  EXPECT_EQ(store->size(name).value(), std::nullopt);
  EXPECT_EQ(store->finish(name), 8u);
  EXPECT_EQ(store->part_len(name), 0u);
  EXPECT_EQ(store->size(name).value(), std::optional<std::uint64_t>(8));

  auto range = store->read_range(name, 4, media::kMaxRange);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->bytes, bytes_of("film"));
  EXPECT_EQ(range->size, 8u);
  EXPECT_EQ(store->read_range(name, 7, 1)->bytes, bytes_of("m"));
  EXPECT_EQ(kind(store->read_range(name, 0, 0)), Kind::BadRange);
  EXPECT_EQ(kind(store->read_range(name, 8, 1)), Kind::BadRange);
  EXPECT_EQ(kind(store->read_range(name, 0, media::kMaxRange + 1)), Kind::BadRange);

  // Private to the program, whatever the umask.
  EXPECT_EQ(mode(store->dir()), 0700u);
  EXPECT_EQ(mode(store->dir().parent_path()), 0700u);
  EXPECT_EQ(mode(*store->file(name)), 0600u);
}

TEST_F(MediaStoreTest, NamesAreSixtyFourLowerCaseHexDigits) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(store->file(upper), std::nullopt);
  EXPECT_EQ(kind(store->begin(upper)), Kind::NotAName);
  EXPECT_EQ(kind(store->append(upper, 0, bytes_of("x"))), Kind::NotAName);
  EXPECT_EQ(kind(store->finish("../" + name.substr(3))), Kind::NotAName);
  EXPECT_EQ(kind(store->read_range(name + "0", 0, 1)), Kind::NotAName);
  EXPECT_EQ(MediaError{Kind::NotAName}.text(), "not a media name");
}

TEST_F(MediaStoreTest, WrongContentAndMissingPartsAreRefused) {
  ASSERT_TRUE(store->append(name, 0, bytes_of("another film")));  // no begin needed
  EXPECT_EQ(kind(store->finish(name)), Kind::Mismatch);
  EXPECT_FALSE(fs::exists(*store->part(name)));
  EXPECT_EQ(kind(store->finish(name)), Kind::NoSuchFile);
  EXPECT_EQ(kind(store->read_range(name, 0, 1)), Kind::NoSuchFile);

  // The empty file is held with size 0, and no range lies inside it.
  const std::string nothing = util::sha256_hex("");
  ASSERT_TRUE(store->begin(nothing));
  EXPECT_EQ(store->finish(nothing), 0u);
  EXPECT_EQ(kind(store->read_range(nothing, 0, 1)), Kind::BadRange);
}

TEST_F(MediaStoreTest, PiecesAndFilesHaveTheirLimits) {
  const std::vector<std::uint8_t> too_big(media::kMaxPiece + 1);
  EXPECT_EQ(kind(store->append("not a name", 0, too_big)), Kind::TooLarge);  // before the name
  EXPECT_FALSE(fs::exists(store->dir()));

  // A part file 400 bytes short of the limit (sparse, so the test stays small).
  ASSERT_TRUE(store->begin(name));
  const auto part = *store->part(name);
  ASSERT_EQ(::truncate(part.c_str(), media::kMaxFile - 400), 0);
  EXPECT_EQ(store->append(name, media::kMaxFile - 400, std::vector<std::uint8_t>(400)), media::kMaxFile);
  ASSERT_EQ(::truncate(part.c_str(), media::kMaxFile - 400), 0);
  EXPECT_EQ(kind(store->append(name, media::kMaxFile - 400, std::vector<std::uint8_t>(401))),
            Kind::TooLarge);
  EXPECT_FALSE(fs::exists(part));
}

TEST_F(MediaStoreTest, LinksAreNeverFollowed) {
  ASSERT_TRUE(store->begin(name));
  const fs::path outside = root / "secret";
  std::ofstream(outside) << film;
  // A held name that is a link to a file outside the folder is not served.
  fs::create_symlink(outside, *store->file(name));
  EXPECT_EQ(store->held(name).value(), std::nullopt);
  EXPECT_EQ(kind(store->read_range(name, 0, 1)), Kind::NoSuchFile);
  // A part file that is a link is neither written through nor hashed.
  fs::remove(*store->part(name));
  fs::create_symlink(outside, *store->part(name));
  EXPECT_EQ(kind(store->append(name, 0, bytes_of("x"))), Kind::Io);
  EXPECT_EQ(kind(store->finish(name)), Kind::NoSuchFile);
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), film);
}

TEST_F(MediaStoreTest, TwoWritersOfOneNameDoNotInterleave) {
  // The first writer is held between its offset check and its write while the second writes at
  // the same offset. The name's lock keeps the second out until the first has written, and then
  // its offset is stale; without the lock both pass the check and both pieces land.
  ASSERT_TRUE(store->begin(name));
  HeldWriter held;
  std::optional<media::MediaResult<std::uint64_t>> first, second;
  std::thread a([&] { first = store->append(name, 0, bytes_of("ab")); });
  held.wait_until_first_is_held();
  std::thread b([&] { second = store->append(name, 0, bytes_of("cd")); });
  // The second writer cannot be seen waiting at a lock; it can be seen getting past its check.
  // A correct store never lets it, so this wait only bounds how long a broken one has to show it.
  const bool second_got_past = held.second_reaches_write_within(std::chrono::milliseconds(500));
  held.let_first_go();
  a.join();
  b.join();
  EXPECT_FALSE(second_got_past);
  EXPECT_EQ(*first, 2u);
  EXPECT_EQ(kind(*second), Kind::OutOfOrder);
  EXPECT_EQ(store->part_len(name), 2u);
  std::ifstream in(store->part(name).value());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ab");
}

TEST_F(MediaStoreTest, PruneDeletesOnlyMediaFilesNotKept) {
  EXPECT_EQ(store->prune({}), 0u);  // no folder yet
  const std::string kept = util::sha256_hex("kept");
  const std::string other = util::sha256_hex("other");
  for (const auto& n : {kept, other}) {
    ASSERT_TRUE(store->begin(n));
    ASSERT_TRUE(store->append(n, 0, bytes_of(n == kept ? "kept" : "other")));
    ASSERT_TRUE(store->finish(n));
  }
  ASSERT_TRUE(store->begin(kept));   // its part file stays with it
  ASSERT_TRUE(store->begin(other));
  std::ofstream(store->dir() / "readme.txt") << "hi";
  EXPECT_EQ(store->prune({kept, "short"}), 2u);
  EXPECT_TRUE(fs::exists(*store->file(kept)));
  EXPECT_TRUE(fs::exists(*store->part(kept)));
  EXPECT_FALSE(fs::exists(*store->file(other)));
  EXPECT_EQ(store->prune({}), 2u);
  EXPECT_TRUE(fs::exists(store->dir() / "readme.txt"));
}
