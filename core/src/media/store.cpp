#include "media/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <openssl/evp.h>

#include "media/store_seam.hpp"
#include "util/digest.hpp"

namespace corvanto::media {

void (*seam::after_offset_check)() = nullptr;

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
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The lock of one file name, shared by every store in the process.
std::shared_ptr<std::mutex> name_lock(const fs::path& path) {
  static std::mutex registry_lock;
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  std::lock_guard guard(registry_lock);
  auto& slot = registry[path.string()];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  // Forget names nobody holds any more, so the registry does not grow with every file seen.
  if (registry.size() > 64)
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  return lock;
}

class NameGuard {
 public:
  explicit NameGuard(const fs::path& path) : lock_(name_lock(path)), guard_(*lock_) {}

 private:
  std::shared_ptr<std::mutex> lock_;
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
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == ENXIO)
      return std::optional<std::pair<Fd, std::uint64_t>>{};
    return fail_errno(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
  if (!S_ISREG(st.st_mode)) return std::optional<std::pair<Fd, std::uint64_t>>{};
  return std::optional<std::pair<Fd, std::uint64_t>>{
      std::pair<Fd, std::uint64_t>{std::move(fd), static_cast<std::uint64_t>(st.st_size)}};
}

MediaResult<void> write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    auto written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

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

bool is_media_name(std::string_view name) { return name.size() == 64 && hex_prefix(name); }

std::optional<fs::path> MediaStore::file(std::string_view name) const {
  if (!is_media_name(name)) return std::nullopt;
  return dir_ / std::string(name);
}

MediaResult<fs::path> MediaStore::part(std::string_view name) const {
  if (!is_media_name(name)) return fail(Kind::NotAName);
  return dir_ / (std::string(name) + ".part");
}

MediaResult<std::optional<fs::path>> MediaStore::held(std::string_view name) const {
  auto path = file(name);
  if (!path) return fail(Kind::NotAName);
  auto opened = open_regular(*path);
  if (!opened) return std::unexpected(std::move(opened).error());
  if (!*opened) return std::optional<fs::path>{};
  return std::optional<fs::path>{std::move(*path)};
}

MediaResult<std::optional<std::uint64_t>> MediaStore::size(std::string_view name) const {
  auto path = file(name);
  if (!path) return fail(Kind::NotAName);
  auto opened = open_regular(*path);
  if (!opened) return std::unexpected(std::move(opened).error());
  if (!*opened) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>{(*opened)->second};
}

MediaResult<void> MediaStore::begin(std::string_view name) const {
  auto path = part(name);
  if (!path) return std::unexpected(std::move(path).error());
  if (auto made = make_dir(dir_); !made) return made;
  NameGuard guard(*path);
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
  if (offset + piece.size() > kMaxFile) {
    ::unlink(path->c_str());  // a failure to delete changes nothing for the sender
    return fail(Kind::TooLarge);
  }
  if (seam::after_offset_check) seam::after_offset_check();
  if (auto written = write_all(fd.get(), piece.data(), piece.size()); !written)
    return std::unexpected(std::move(written).error());
  return offset + piece.size();
}

MediaResult<std::uint64_t> MediaStore::finish(std::string_view name) const {
  auto path = part(name);
  if (!path) return std::unexpected(std::move(path).error());
  NameGuard guard(*path);
  auto opened = open_regular(*path);
  if (!opened) return std::unexpected(std::move(opened).error());
  if (!*opened) return fail(Kind::NoSuchFile);
  const int fd = (*opened)->first.get();

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return std::unexpected(MediaError::io("SHA-256 is not available"));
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
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &digest_len);
  const std::string hex =
      util::hex_lower(std::string_view(reinterpret_cast<const char*>(digest), digest_len));
  if (hex != name) {
    ::unlink(path->c_str());
    return fail(Kind::Mismatch);
  }
  const auto target = dir_ / std::string(name);
  if (::rename(path->c_str(), target.c_str()) != 0) return fail_errno(errno);
  return total;
}

MediaResult<RangeRead> MediaStore::read_range(std::string_view name, std::uint64_t offset,
                                              std::uint64_t length) const {
  auto path = file(name);
  if (!path) return fail(Kind::NotAName);
  // The same descriptor is checked and read, so what is served is what was checked.
  auto opened = open_regular(*path);
  if (!opened) return std::unexpected(std::move(opened).error());
  if (!*opened) return fail(Kind::NoSuchFile);
  const auto size = (*opened)->second;
  if (length < 1 || length > kMaxRange || offset >= size) return fail(Kind::BadRange);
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
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return fail_errno(errno);
      break;
    }
    const std::string_view entry_name(entry->d_name);
    const bool held_shape = entry_name.size() == 64;
    const bool part_shape = entry_name.size() == 69 && entry_name.ends_with(".part");
    if (!(held_shape || part_shape) || !hex_prefix(entry_name)) continue;
    const auto stem = entry_name.substr(0, 64);
    if (std::find(keep.begin(), keep.end(), stem) != keep.end()) continue;
    const auto path = dir_ / std::string(entry_name);
    NameGuard guard(path);
    if (::unlink(path.c_str()) == 0) ++deleted;
  }
  return deleted;
}

}  // namespace corvanto::media
