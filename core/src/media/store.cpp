/*
 * Receives files piece by piece into a part file, hashes that file and renames it to its SHA-256
 * name when the two agree. `MediaStore` keeps no state but the folder, so each call rechecks the
 * disk; `PartWriter` adds a running digest fed by a helper thread. Both take the lock of the part
 * file's path for a write, and each locking also raises a counter. A `PartWriter` compares that
 * counter with the value it last saw to learn whether its digest still describes the file, and
 * falls back to `MediaStore::finish` when it may not.
 */
#include "media/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <openssl/evp.h>

#include "media/store_seam.hpp"
#include "util/digest.hpp"
#include "util/fd_io.hpp"
#include "util/try.hpp"

namespace corvanto::media {

// Both hooks are called only when set: this one in `MediaStore::append`, with the name's lock
// held, between its checks and its write; the next on the helper thread, before the hashing result
// becomes ready.
void (*seam::after_offset_check)() = nullptr;
void (*seam::after_hashing)() = nullptr;

namespace detail {
// Lives as long as somebody holds a `shared_ptr` to it. A `PartWriter` holds one throughout, so
// the count cannot start again from 0 between two of its pieces.
struct NameEntry {
  std::mutex mutex;
  std::uint64_t writes = 0;  // operations that wrote the name, counted under `mutex`
};
}  // namespace detail

namespace {

using Kind = MediaError::Kind;
namespace fs = std::filesystem;

std::unexpected<MediaError> fail(Kind kind) { return std::unexpected(MediaError{kind, {}}); }
std::unexpected<MediaError> fail_errno(int error) {
  return std::unexpected(MediaError::io(std::strerror(error)));
}

// An open file descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  // The source is left at -1, so that exactly one of the two objects closes the descriptor.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The lock of one file name, shared by every store in the process.
std::shared_ptr<detail::NameEntry> name_entry(const fs::path& path) {
  static std::mutex registry_lock;
  static std::map<std::string, std::weak_ptr<detail::NameEntry>> registry;
  std::lock_guard guard(registry_lock);
  auto& slot = registry[path.string()];
  auto entry = slot.lock();
  if (!entry) {
    entry = std::make_shared<detail::NameEntry>();
    slot = entry;
  }
  // Forget names nobody holds any more, so the registry does not grow with every file seen.
  if (registry.size() > 64)
    std::erase_if(registry, [](const auto& e) { return e.second.expired(); });
  // The local `shared_ptr` kept this entry from expiring during the sweep above.
  return entry;
}

// Held by every operation that writes a name, each one counted.
class NameGuard {
 public:
  explicit NameGuard(const fs::path& path) : NameGuard(name_entry(path)) {}
  // `entry_` is declared before `guard_`, so it is set before its mutex is locked and is released
  // only after the unlock. The count is raised under the lock even if the operation later fails,
  // which can cost a writer its digest but never hides a change.
  explicit NameGuard(std::shared_ptr<detail::NameEntry> entry)
      : entry_(std::move(entry)), guard_(entry_->mutex) {
    ++entry_->writes;
  }
  std::uint64_t writes() const { return entry_->writes; }

 private:
  std::shared_ptr<detail::NameEntry> entry_;
  std::unique_lock<std::mutex> guard_;
};

// Creates the folder and any missing parents, private to the program.
MediaResult<void> make_dir(const fs::path& dir) {
  std::string built;
  for (const auto& component : dir) {
    if (component == "/") {
      built = "/";
      continue;
    }
    if (!built.empty() && built.back() != '/') built += '/';
    built += component.string();
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return fail_errno(errno);
  }
  return {};
}

// Opens without following a link; only a regular file counts. Missing or not regular: nullopt.
MediaResult<std::optional<std::pair<Fd, std::uint64_t>>> open_regular(const fs::path& path) {
  // O_NOFOLLOW makes a link as the last component fail with ELOOP. O_NONBLOCK keeps the open from
  // waiting on a FIFO that has no writer; the type check below then turns it away.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == ENXIO)
      return std::optional<std::pair<Fd, std::uint64_t>>{};
    return fail_errno(errno);
  }
  struct stat st {};
  // Type and size are taken from the open descriptor, not the path, so they describe the very file
  // that will be read.
  if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
  if (!S_ISREG(st.st_mode)) return std::optional<std::pair<Fd, std::uint64_t>>{};
  return std::optional<std::pair<Fd, std::uint64_t>>{
      std::pair<Fd, std::uint64_t>{std::move(fd), static_cast<std::uint64_t>(st.st_size)}};
}

MediaResult<void> write_all(int fd, const std::uint8_t* data, std::size_t size) {
  if (auto written = util::write_all(fd, data, size); !written) return fail_errno(written.error());
  return {};
}

// The checked part becomes the held file. Its bytes reach the disk first: after a power cut a
// held name must still be the bytes it names, not a file whose data never left the cache.
MediaResult<void> hold(int fd, const fs::path& part, const fs::path& target) {
  // EINVAL means that this kind of file cannot be synced, and is let pass. Any other failure stops
  // before the rename, so the part keeps its name.
  if (::fdatasync(fd) != 0 && errno != EINVAL) return fail_errno(errno);
  if (::rename(part.c_str(), target.c_str()) != 0) return fail_errno(errno);
  return {};
}

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext sha256_context() {
  DigestContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
  return ctx;
}

// Finalizing ends the digest: no more bytes can be added to the context afterwards, so this comes
// after the last update.
std::string hex_digest(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  EVP_DigestFinal_ex(ctx, digest, &digest_len);
  return util::hex_lower(std::string_view(reinterpret_cast<const char*>(digest), digest_len));
}

// Looks at the first 64 characters only, so `prune` can use it for "<name>.part" as well; shorter
// text is refused before any character is read.
bool hex_prefix(std::string_view text) {
  return text.size() >= 64 && std::all_of(text.begin(), text.begin() + 64, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string MediaError::text() const {
  switch (kind) {
    case Kind::NotAName: return "not a media name";
    case Kind::OutOfOrder: return "the piece does not follow what is already here";
    case Kind::TooLarge: return "the file is larger than a film may be";
    case Kind::Mismatch: return "what arrived is not the file that was named";
    case Kind::NoSuchFile: return "no such file";
    case Kind::BadRange: return "the range is not inside the file";
    case Kind::Io: return io_text;
  }
  return io_text;
}

// With only 0-9 and a-f allowed, a name can hold neither "/" nor ".", so a path built from it
// stays directly inside the folder. Uppercase digits are refused, since `hex_digest` output is
// compared as text.
bool is_media_name(std::string_view name) { return name.size() == 64 && hex_prefix(name); }

std::optional<fs::path> MediaStore::file(std::string_view name) const {
  if (!is_media_name(name)) return std::nullopt;
  return dir_ / std::string(name);
}

MediaResult<fs::path> MediaStore::part(std::string_view name) const {
  if (!is_media_name(name)) return fail(Kind::NotAName);
  return dir_ / (std::string(name) + ".part");
}

namespace {

// A held file's path opened as open_regular opens it; NotAName when the name gave no path.
MediaResult<std::optional<std::pair<Fd, std::uint64_t>>> open_held(const std::optional<fs::path>& path) {
  if (!path) return fail(Kind::NotAName);
  return open_regular(*path);
}

}  // namespace

MediaResult<std::optional<fs::path>> MediaStore::held(std::string_view name) const {
  auto path = file(name);
  // `open_held` turns an empty path into NotAName, so past this test `path` holds a value.
  if (!TRY(open_held(path))) return std::optional<fs::path>{};
  return std::optional<fs::path>{std::move(*path)};
}

MediaResult<std::optional<std::uint64_t>> MediaStore::size(std::string_view name) const {
  const auto opened = TRY(open_held(file(name)));
  if (!opened) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>{opened->second};
}

MediaResult<void> MediaStore::begin(std::string_view name) const {
  auto path = part(name);
  if (!path) return std::unexpected(std::move(path).error());
  if (auto made = make_dir(dir_); !made) return made;
  NameGuard guard(*path);
  // O_TRUNC empties a part left from before. As the guard counts this as a write, a `PartWriter`
  // on the same name will notice it and drop its digest.
  Fd fd(::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail_errno(errno);
  return {};
}

MediaResult<std::uint64_t> MediaStore::part_len(std::string_view name) const {
  auto path = part(name);
  if (!path) return std::unexpected(std::move(path).error());
  auto opened = open_regular(*path);
  if (!opened) return std::unexpected(std::move(opened).error());
  return *opened ? (*opened)->second : 0;
}

// The length check and the write happen under one lock, so of two callers sending the same offset
// with a non-empty piece, the second finds the part grown and gets OutOfOrder.
MediaResult<std::uint64_t> MediaStore::append(std::string_view name, std::uint64_t offset,
                                              std::span<const std::uint8_t> piece) const {
  if (piece.size() > kMaxPiece) return fail(Kind::TooLarge);
  auto path = part(name);
  if (!path) return std::unexpected(std::move(path).error());
  if (auto made = make_dir(dir_); !made) return std::unexpected(std::move(made).error());
  NameGuard guard(*path);
  Fd fd(::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail_errno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(MediaError::io("the part file is not a file"));
  const auto length = static_cast<std::uint64_t>(st.st_size);
  if (offset != length) return fail(Kind::OutOfOrder);
  // `offset` equals the real length by now and the piece is at most 8 MiB, so the sum cannot wrap.
  // With full pieces, 18 make 150994944 bytes and fit; a 19th would make 159383552, above
  // 157286400, so the part is deleted and the sender has to start again from 0.
  if (offset + piece.size() > kMaxFile) {
    ::unlink(path->c_str());  // a failure to delete changes nothing for the sender
    return fail(Kind::TooLarge);
  }
  if (seam::after_offset_check) seam::after_offset_check();
  if (auto written = write_all(fd.get(), piece.data(), piece.size()); !written)
    return std::unexpected(std::move(written).error());
  return offset + piece.size();
}

// The lock on the part is held from the open to the rename, so no append or begin through this
// code can change the file between its hashing and its new name.
MediaResult<std::uint64_t> MediaStore::finish(std::string_view name) const {
  auto path = part(name);
  if (!path) return std::unexpected(std::move(path).error());
  NameGuard guard(*path);
  auto opened = open_regular(*path);
  if (!opened) return std::unexpected(std::move(opened).error());
  if (!*opened) return fail(Kind::NoSuchFile);
  const int fd = (*opened)->first.get();

  auto ctx = sha256_context();
  if (!ctx) return std::unexpected(MediaError::io("SHA-256 is not available"));
  std::vector<std::uint8_t> buffer(kHashChunk);
  std::uint64_t total = 0;
  while (true) {
    auto got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    if (got == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  // A part with wrong content is deleted, since further pieces could only be added behind the bad
  // bytes.
  if (hex_digest(ctx.get()) != name) {
    ::unlink(path->c_str());
    return fail(Kind::Mismatch);
  }
  if (auto held = hold(fd, *path, dir_ / std::string(name)); !held) return std::unexpected(std::move(held).error());
  return total;
}

MediaResult<RangeRead> MediaStore::read_range(std::string_view name, std::uint64_t offset,
                                              std::uint64_t length) const {
  // The same descriptor is checked and read, so what is served is what was checked.
  auto opened = open_held(file(name));
  if (!opened) return std::unexpected(std::move(opened).error());
  if (!*opened) return fail(Kind::NoSuchFile);
  const auto size = (*opened)->second;
  // An empty file has no valid offset, so every range of it is BadRange.
  if (length < 1 || length > kMaxRange || offset >= size) return fail(Kind::BadRange);
  // A range running past the end is shortened: size 100, offset 90 and length 20 give 10 bytes.
  // Subtracting first avoids the overflow that `offset + length` could have.
  const auto wanted = static_cast<std::size_t>(std::min(size - offset, length));
  RangeRead out{std::vector<std::uint8_t>(wanted), size};
  std::size_t got = 0;
  while (got < wanted) {
    auto n = ::pread((*opened)->first.get(), out.bytes.data() + got, wanted - got,
                     static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    // The size was taken at the open, so an early end means that the file shrank since; a short
    // result is not passed off as whole.
    if (n == 0) return std::unexpected(MediaError::io("the file ended early"));
    got += static_cast<std::size_t>(n);
  }
  return out;
}

MediaResult<std::uint64_t> MediaStore::prune(const std::vector<std::string>& keep) const {
  // A deleter type of its own: closedir's declaration carries attributes a function-pointer
  // template argument drops, which GCC warns about.
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(::opendir(dir_.c_str()));
  if (!dir) {
    if (errno == ENOENT) return 0;
    return fail_errno(errno);
  }
  std::uint64_t deleted = 0;
  while (true) {
    // `readdir` returns null both at the end and on an error, and only errno tells them apart, so
    // it is cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return fail_errno(errno);
      break;
    }
    const std::string_view entry_name(entry->d_name);
    const bool held_shape = entry_name.size() == 64;
    // 69 is the 64 characters of the name plus the 5 of ".part". Both shapes are matched against
    // `keep` by their first 64 characters, so a kept name also keeps its unfinished part.
    const bool part_shape = entry_name.size() == 69 && entry_name.ends_with(".part");
    if (!(held_shape || part_shape) || !hex_prefix(entry_name)) continue;
    const auto stem = entry_name.substr(0, 64);
    if (std::find(keep.begin(), keep.end(), stem) != keep.end()) continue;
    const auto path = dir_ / std::string(entry_name);
    NameGuard guard(path);
    // A file that cannot be deleted is left out of the count and does not stop the rest.
    if (::unlink(path.c_str()) == 0) ++deleted;
  }
  return deleted;
}

// The running digest and the helper's read buffer, where a moved writer leaves them.
struct PartWriter::Digest {
  DigestContext ctx = sha256_context();
  std::vector<std::uint8_t> buffer;
};

MediaResult<PartWriter> MediaStore::writer(std::string_view name) const {
  auto path = part(name);
  if (!path) return std::unexpected(std::move(path).error());
  if (auto made = make_dir(dir_); !made) return std::unexpected(std::move(made).error());
  auto entry = name_entry(*path);
  PartWriter writer(*this, std::string(name), entry);
  if (!writer.digest_->ctx) return std::unexpected(MediaError::io("SHA-256 is not available"));
  NameGuard guard(entry);
  // This guard's own counting is the starting point. If it reads 1 here, the first append expects
  // 2; a `begin` in between would make that append read 3.
  writer.writes_seen_ = guard.writes();
  auto opened = open_regular(*path);
  if (!opened) return std::unexpected(std::move(opened).error());
  if (*opened && (*opened)->second > 0) {
    writer.length_ = (*opened)->second;
    // What an earlier pull left is hashed beside the first request.
    writer.hash_on((*opened)->first.release(), 0, writer.length_);
  }
  return writer;
}

PartWriter::PartWriter(const MediaStore& store, std::string name, std::shared_ptr<detail::NameEntry> entry)
    : store_(store), name_(std::move(name)), entry_(std::move(entry)), digest_(std::make_unique<Digest>()) {}
// The helper holds a plain pointer to the `Digest`, which stays at its heap address when the
// writer moves, so moving during a hashing is fine.
PartWriter::PartWriter(PartWriter&&) noexcept = default;
// `hashing_` is declared after `digest_` and so is destroyed first; the wait ends before the
// digest the helper uses is freed.
PartWriter::~PartWriter() = default;  // the helper's future waits for its hashing

// `get` empties the future, so a failure is reported once and later calls return true. The caller
// has to record a false in `digest_kept_` at once.
bool PartWriter::settle() {
  if (!hashing_.valid()) return true;
  return hashing_.get();
}

namespace {

// Reads with `pread` up to a fixed end, so bytes appended meanwhile are left for the next range. A
// file that ends before `to` gives false, as the digest would then lack bytes.
bool hash_range(int fd, std::uint64_t from, std::uint64_t to, EVP_MD_CTX* ctx, std::vector<std::uint8_t>& buffer) {
  buffer.resize(kHashChunk);
  for (std::uint64_t at = from; at < to;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kHashChunk, to - at));
    const auto got = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

void PartWriter::hash_on(int taken, std::uint64_t from, std::uint64_t to) {
  hashed_ = to;
  try {
    // `std::launch::async` asks for a real thread; a deferred task would run only when waited for.
    // The helper reads without the name's lock, and the write count is what later shows whether
    // somebody else wrote meanwhile.
    hashing_ = std::async(std::launch::async, [fd = Fd(taken), from, to, digest = digest_.get()] {
      const bool hashed = hash_range(fd.get(), from, to, digest->ctx.get(), digest->buffer);
      if (seam::after_hashing) seam::after_hashing();
      return hashed;
    });
  } catch (const std::system_error&) {
    digest_kept_ = false;  // no thread to be had: the finish hashes the file itself
  }
}

MediaResult<std::uint64_t> PartWriter::append(std::span<const std::uint8_t> piece) {
  if (piece.size() > kMaxPiece) return fail(Kind::TooLarge);
  const auto path = store_.dir() / (name_ + ".part");
  NameGuard guard(entry_);
  // Creating the guard added 1, so any other difference means that another operation wrote the
  // name. Once false, `digest_kept_` never becomes true again.
  if (guard.writes() != writes_seen_ + 1) digest_kept_ = false;
  writes_seen_ = guard.writes();
  // Opened for reading too, because the same descriptor may be handed to the helper to read the
  // piece back.
  Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail_errno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(MediaError::io("the part file is not a file"));
  if (static_cast<std::uint64_t>(st.st_size) != length_) return fail(Kind::OutOfOrder);
  if (length_ + piece.size() > kMaxFile) {
    ::unlink(path.c_str());  // a failure to delete changes nothing for the sender
    return fail(Kind::TooLarge);
  }
  if (auto written = write_all(fd.get(), piece.data(), piece.size()); !written) {
    digest_kept_ = false;  // some of it may be there
    return std::unexpected(std::move(written).error());
  }
  length_ += piece.size();
  // One hashing at a time: what lands while one runs is taken by the next.
  if (digest_kept_ && (!hashing_.valid() || hashing_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
    if (settle())
      hash_on(fd.release(), hashed_, length_);
    else
      digest_kept_ = false;
  }
  return length_;
}

MediaResult<std::uint64_t> PartWriter::finish() {
  // The helper must be done before anything else touches the digest context, which only one thread
  // may use at a time.
  if (!settle()) digest_kept_ = false;
  const auto path = store_.dir() / (name_ + ".part");
  {
    NameGuard guard(entry_);
    if (guard.writes() != writes_seen_ + 1) digest_kept_ = false;
    writes_seen_ = guard.writes();
    auto opened = open_regular(path);
    if (!opened) return std::unexpected(std::move(opened).error());
    if (!*opened) return fail(Kind::NoSuchFile);
    if ((*opened)->second != length_) digest_kept_ = false;
    // Pieces that landed during the last hashing were not handed on yet; this hashes them here, on
    // the calling thread, under the lock.
    if (digest_kept_ && hashed_ < length_)
      digest_kept_ = hash_range((*opened)->first.get(), hashed_, length_, digest_->ctx.get(), digest_->buffer);
    if (digest_kept_) {
      if (hex_digest(digest_->ctx.get()) != name_) {
        ::unlink(path.c_str());
        return fail(Kind::Mismatch);
      }
      if (auto held = hold((*opened)->first.get(), path, store_.dir() / name_); !held)
        return std::unexpected(std::move(held).error());
      return length_;
    }
  }
  // Another writer was here: what the file holds is hashed from its first byte.
  return store_.finish(name_);
}

}  // namespace corvanto::media
