/*
 * Takes an application image out of a package and swaps it for the file at a given path. The
 * package is judged by its leading bytes, and an archive is unpacked wholly in memory.
 * replace_image does this first, so an unusable package is refused before anything on disk
 * changes. Only then does it rename the old image aside, write the new one at the freed path, and
 * rename the old one back if that fails.
 */
#include "updater/image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "updater/updater.hpp"
#include "util/fd_io.hpp"
#include "util/log.hpp"

namespace corvanto::app::updater {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

auto image_log() { return util::logger("corvanto_pos_lib::updater"); }

// An ELF program carrying the AppImage mark ("AI" and its type 1 or 2) in its identification bytes.
bool is_app_image(std::span<const std::uint8_t> b) {
  return b.size() >= 11 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F' && b[8] == 'A' && b[9] == 'I' &&
         (b[10] == 1 || b[10] == 2);
}

bool is_gzip(std::span<const std::uint8_t> b) { return b.size() >= 2 && b[0] == 0x1F && b[1] == 0x8B; }

// The whole gzip stream inflated, bounded as the download is.
std::optional<Bytes> gunzip(std::span<const std::uint8_t> in) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer in place of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  Bytes out;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Checked before each further 1 MiB step, so a small archive that inflates enormously stops at
    // the limit and does not go on filling memory.
    if (out.size() >= kMaxPackageBytes) rc = Z_MEM_ERROR;
    if (rc != Z_OK) break;
    const std::size_t at = out.size();
    out.resize(at + 1024 * 1024);
    z.next_out = out.data() + at;
    z.avail_out = 1024 * 1024;
    rc = inflate(&z, Z_NO_FLUSH);
    // Cuts off the part of the step inflate did not fill: with 300 KiB written, avail_out is 724
    // KiB and the output has grown by 300 KiB.
    out.resize(out.size() - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Only a stream that reached its end counts. One that was cut short or is damaged gives nothing,
  // not the bytes inflated so far.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// Tar numbers are octal text padded with spaces or NULs: padding before the number is skipped,
// padding after it ends it. "00000001750" gives 1000. UINT64_MAX marks a character that is no
// octal digit; twelve digits hold 36 bits at most, so no real size reaches it.
std::uint64_t octal(std::span<const std::uint8_t> field) {
  std::uint64_t v = 0;
  for (const auto c : field) {
    if (c == 0 || c == ' ') {
      if (v) break;
      continue;
    }
    if (c < '0' || c > '7') return UINT64_MAX;
    v = v * 8 + (c - '0');
  }
  return v;
}

// The first regular file of the tar that is an application image.
std::optional<Bytes> image_in_tar(std::span<const std::uint8_t> tar) {
  std::size_t at = 0;
  while (at + 512 <= tar.size()) {
    const auto header = tar.subspan(at, 512);
    // A block of zeros marks the end of a tar.
    if (std::all_of(header.begin(), header.end(), [](std::uint8_t c) { return c == 0; })) break;
    const auto size = octal(header.subspan(124, 12));
    // The loop condition keeps the subtraction from wrapping, and this test keeps the content
    // within the archive before subspan is taken.
    if (size == UINT64_MAX || size > tar.size() - at - 512) break;
    const char type = static_cast<char>(header[156]);
    const auto content = tar.subspan(at + 512, size);
    if ((type == '0' || type == '\0') && is_app_image(content)) return Bytes(content.begin(), content.end());
    // Content is padded to whole blocks of 512: a size of 1000 takes two, so the next header lies
    // 512 + 1024 = 1536 bytes on.
    at += 512 + (size + 511) / 512 * 512;
  }
  return std::nullopt;
}

// Reads errno, so it must run before any clean-up call can change it; callers with something to
// close or remove keep the text first.
std::string system_error(std::string_view what, const fs::path& path) {
  return fmt::format("{} {}: {} (os error {})", what, path.string(), std::strerror(errno), errno);
}

std::expected<void, std::string> write_new(const fs::path& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  // O_EXCL refuses a name that already exists, symbolic links included, so the caller must have
  // moved the old image away.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return std::unexpected(system_error("cannot create", path));
  // The mode the image had, not what the process's umask leaves of it: other accounts that could
  // start the old image can start the new one.
  if (::fchmod(fd, mode) != 0) {
    auto failure = system_error("cannot set the mode of", path);
    ::close(fd);
    return std::unexpected(std::move(failure));
  }
  if (!util::write_all(fd, bytes.data(), bytes.size())) {
    auto failure = system_error("cannot write", path);
    ::close(fd);
    return std::unexpected(std::move(failure));
  }
  // The caller deletes the old image once this succeeds, so the new content is flushed to disk
  // first.
  if (::fsync(fd) != 0 || ::close(fd) != 0) return std::unexpected(system_error("cannot finish writing", path));
  return {};
}

}  // namespace

std::expected<Image, std::string> image_of(std::span<const std::uint8_t> package) {
  // The span refers to the caller's bytes without a copy, so the package must outlive the returned
  // Image.
  if (is_app_image(package)) return Image{{}, package};
  if (is_gzip(package)) {
    const auto tar = gunzip(package);
    if (tar) {
      if (auto image = image_in_tar(*tar)) {
        Image out{std::move(*image), {}};
        // Set after the vector is in its place. Moving the Image keeps the vector's buffer and so
        // the span; a copy's span would still point into the source.
        out.bytes = out.unpacked;
        return out;
      }
      return std::unexpected("binary for the current target not found in the archive");
    }
  }
  image_log()->error("the update is neither an application image nor a compressed application image");
  return std::unexpected("invalid updater binary format");
}

std::expected<void, std::string> replace_image(std::span<const std::uint8_t> package, const fs::path& image,
                                               const fs::path& temp_parent) {
  const auto bytes = image_of(package);
  if (!bytes) return std::unexpected(bytes.error());
  struct stat image_stat {}, parent_stat {};
  if (::stat(image.c_str(), &image_stat) != 0) return std::unexpected(system_error("cannot read", image));
  // mkdtemp writes the unique name over the six X characters, so the string holds the real path
  // afterwards.
  std::string pattern = (temp_parent / ".corvanto-update-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(system_error("cannot create a folder in", temp_parent));
  const fs::path temp = pattern;
  std::error_code ignored;
  // A rename across file systems would copy, and a copy half-done is no way back.
  if (::stat(temp.c_str(), &parent_stat) != 0 || parent_stat.st_dev != image_stat.st_dev) {
    fs::remove_all(temp, ignored);
    return std::unexpected("temp directory is not on the same mount point as the app");
  }
  const fs::path old = temp / image.filename();
  if (::rename(image.c_str(), old.c_str()) != 0) {
    auto failure = system_error("cannot move aside", image);
    fs::remove_all(temp, ignored);
    return std::unexpected(std::move(failure));
  }
  // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100755 becomes
  // 0755.
  if (auto written = write_new(image, bytes->bytes, image_stat.st_mode & 07777); !written) {
    ::unlink(image.c_str());
    // If the way back fails too, the folder is left standing, because it holds the only copy of
    // the old image.
    if (::rename(old.c_str(), image.c_str()) != 0)
      image_log()->error("the old application image could not be moved back from {}", old.string());
    else
      fs::remove_all(temp, ignored);
    return std::unexpected(written.error());
  }
  fs::remove_all(temp, ignored);
  return {};
}

}  // namespace corvanto::app::updater
