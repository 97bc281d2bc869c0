#pragma once
// The kiosk media folder: files named by the SHA-256 of their content, received in pieces as
// "<name>.part" and held only once what arrived hashes to the name.
//
// The folder and its files are private to the program (0700 and 0600). A file is read only when
// it is a regular file reached without following a symbolic link. Two writers of the same name
// cannot interleave: every operation that writes a name holds that name's lock (shared by every
// store over the same folder in this process) across its check and its write.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::media {

inline constexpr std::uint64_t kMaxPiece = 8388608;     // 8 MiB
inline constexpr std::uint64_t kMaxFile = 157286400;    // 150 MiB
inline constexpr std::uint64_t kMaxRange = 8388608;     // 8 MiB
inline constexpr std::size_t kHashChunk = 1048576;      // 1 MiB

struct MediaError {
  enum class Kind { NotAName, OutOfOrder, TooLarge, Mismatch, NoSuchFile, BadRange, Io };
  Kind kind;
  std::string io_text;  // the file-system error's own text, for Io

  static MediaError io(std::string text) { return {Kind::Io, std::move(text)}; }
  // What callers show.
  std::string text() const;
  bool operator==(const MediaError&) const = default;
};

template <class T>
using MediaResult = std::expected<T, MediaError>;

struct RangeRead {
  std::vector<std::uint8_t> bytes;
  std::uint64_t size = 0;  // the held file's whole size
};

// 64 characters, each 0-9 or a-f.
bool is_media_name(std::string_view name);

class PartWriter;

class MediaStore {
 public:
  // Touches nothing on disk; the folder is made by the first begin or append.
  explicit MediaStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& dir() const { return dir_; }

  // The held file's path; none for a name that is not a media name. The disk is not consulted.
  std::optional<std::filesystem::path> file(std::string_view name) const;
  MediaResult<std::filesystem::path> part(std::string_view name) const;
  // Present only when a regular file of that name is there (not through a link).
  MediaResult<std::optional<std::filesystem::path>> held(std::string_view name) const;
  MediaResult<std::optional<std::uint64_t>> size(std::string_view name) const;

  // Starts (or restarts) a file: an empty part file.
  MediaResult<void> begin(std::string_view name) const;
  // Bytes the part file holds; 0 when there is none.
  MediaResult<std::uint64_t> part_len(std::string_view name) const;
  // Appends a piece at `offset`, which must be the part file's length; gives the new length.
  MediaResult<std::uint64_t> append(std::string_view name, std::uint64_t offset,
                                    std::span<const std::uint8_t> piece) const;
  // Checks the part file against its name and makes it the held file; gives its size.
  MediaResult<std::uint64_t> finish(std::string_view name) const;
  MediaResult<RangeRead> read_range(std::string_view name, std::uint64_t offset,
                                    std::uint64_t length) const;
  // Deletes held and part files of names not kept; other files are never touched.
  MediaResult<std::uint64_t> prune(const std::vector<std::string>& keep) const;
  // The part file of `name` to be written on from its length by one puller (made when missing).
  MediaResult<PartWriter> writer(std::string_view name) const;

 private:
  std::filesystem::path dir_;
};

namespace detail {
struct NameEntry;
}

// A part file written on by one puller, its digest kept as the pieces land: each piece written is
// read back and hashed on a helper thread while the puller fetches the next, so that finishing a
// large film does not read and hash all of it again at the end. The digest is of what the file
// holds (read back from it, bytes already there before the writer began included). Should any
// other writer of the name in this process touch the part meanwhile, the kept digest is dropped
// and `finish` hashes the file afresh, as `MediaStore::finish` does.
class PartWriter {
 public:
  PartWriter(PartWriter&&) noexcept;
  PartWriter& operator=(PartWriter&&) = delete;
  ~PartWriter();

  // Bytes the part file holds.
  std::uint64_t length() const { return length_; }
  // Appends at the part's end, as `MediaStore::append` does at `length()`; gives the new length.
  MediaResult<std::uint64_t> append(std::span<const std::uint8_t> piece);
  // Checks the part against its name and makes it the held file, as `MediaStore::finish`.
  MediaResult<std::uint64_t> finish();

 private:
  friend class MediaStore;
  struct Digest;
  PartWriter(const MediaStore& store, std::string name, std::shared_ptr<detail::NameEntry> entry);
  // Waits for the hashing under way; false when it failed (the kept digest is then dropped).
  bool settle();
  // Hashes [from, to) of the part, read through `fd` (which it takes over), on a helper thread.
  void hash_on(int fd, std::uint64_t from, std::uint64_t to);

  MediaStore store_;
  std::string name_;
  std::shared_ptr<detail::NameEntry> entry_;
  std::uint64_t writes_seen_ = 0;  // the name's write count after this writer's last write
  std::uint64_t length_ = 0;
  std::uint64_t hashed_ = 0;  // bytes given to the hashing so far
  bool digest_kept_ = true;
  std::unique_ptr<Digest> digest_;
  std::future<bool> hashing_;
};

}  // namespace corvanto::media
