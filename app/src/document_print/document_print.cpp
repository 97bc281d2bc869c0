/*
 * Prints a PDF by writing it into a private spool folder and running lp, or lpr where lp is
 * missing, and keeps an assets folder inside that spool for pictures that are written once and
 * read back by path. Both writers create their folders, set them to mode 0700 and sweep out aged
 * files before they write, so cleaning happens only when something new is spooled. A print job's
 * file lives until the print command has ended. Failures come back as text for the caller, and the
 * job counter is the one piece of state shared between calls.
 */
#include "document_print/document_print.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "child_spawn.hpp"
#include "util/fd_io.hpp"
#include "util/utf8.hpp"


namespace corvanto::app::document_print {

namespace fs = std::filesystem;

namespace {

// Atomic, so that two threads printing in the same nanosecond still get different job names.
std::atomic<std::uint64_t> job_counter{0};

std::string os_error(int error) { return std::strerror(error); }

// Creates the folder with its parents and makes it owner-only, on every call.
std::expected<void, std::string> secure_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("could not create the print spool: " + ec.message());
  // create_directories leaves the mode of an existing folder alone and gives a new one what the
  // umask allows; this chmod makes both owner-only.
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected("could not secure the print spool: " + os_error(errno));
  return {};
}

// Deletes the job file when the job is over, whatever its outcome.
class SpoolFile {
 public:
  explicit SpoolFile(fs::path path) : path_(std::move(path)) {}
  ~SpoolFile() {
    // The error_code form of remove does not throw for a file system error, which a destructor
    // must not let out.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  // A copy that died early would delete the file while the other still needs it.
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::expected<void, std::string> write_whole(int fd, std::span<const std::uint8_t> bytes) {
  // An error of 0 has no errno behind it, and strerror(0) would read like a success, so it gets
  // words of its own.
  if (auto written = util::write_all(fd, bytes.data(), bytes.size()); !written)
    return std::unexpected(written.error() == 0 ? std::string("write made no progress") : os_error(written.error()));
  return {};
}

// Takes 1 to 64 letters, digits, '-', '.' and '_', not starting with '-'. "Custom.80x200mm"
// passes; "A4,landscape" fails at the comma. With no space, comma or '=' let through, the value
// stays one word inside the media= option.
bool paper_size_allowed(std::string_view media) {
  if (media.size() > 64 || media.empty() || media.front() == '-') return false;
  for (char c : media) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A JSON-style quoted form of a refused value, so that control characters show.
std::string quoted_value(std::string_view text) {
  std::string out = "\"";
  // Unsigned matters here: as signed chars the bytes of UTF-8 letters would be negative and fall
  // under the 0x20 test.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct Ran {
  int status = 0;
  std::string errors;
};

// Runs the program found on PATH with no input, collecting its output; ENOENT when it does not exist.
std::expected<Ran, int> run_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto spawned = spawn_child(argv, true, ChildStream::none, ChildStream::pipe, ChildStream::pipe);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = spawned->pid;
  Ran ran;
  // Both pipes are polled together: reading one to its end first could hang, with the child
  // blocked on the other once that is full.
  pollfd fds[2] = {{spawned->output, POLLIN, 0}, {spawned->errors, POLLIN, 0}};
  int open_pipes = 2;
  char buffer[4096];
  while (open_pipes > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (auto& f : fds) {
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
      if (n > 0) {
        // Standard output is read and dropped, for the child must be able to go on writing; the
        // error text alone is kept for the caller's message.
        if (f.fd == spawned->errors) ran.errors.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(f.fd);
        // poll skips a negative descriptor, so the closed pipe is not reported again while the
        // other one is drained.
        f.fd = -1;
        --open_pipes;
      }
    }
  }
  // Closes what is still open when poll itself failed and ended the loop early.
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Folds both endings into one number as shells do: exit code 3 gives 3, death by signal 9 gives
  // 137.
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return ran;
}

std::string trimmed(std::string_view text) { return std::string(util::utf8::trim_ascii(text)); }

}  // namespace

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Equal pictures get equal names, so spooling one again rewrites its file instead of adding
// another. The hash is padded with zeros, which keeps each name at 27 characters.
std::string raster_asset_name(std::span<const std::uint8_t> bytes) { return fmt::format("raster-{:016x}.png", fnv1a64(bytes)); }

void sweep_older_than(const fs::path& folder, std::int64_t max_age_seconds) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code entry_ec;
    const auto status = it->symlink_status(entry_ec);
    // Skipping folders is what lets the assets folder survive the sweep of the spool around it.
    if (entry_ec || fs::is_directory(status)) continue;
    const auto written = fs::last_write_time(it->path(), entry_ec);
    // A file dated in the future, as after a clock change, has no usable age and is kept.
    if (entry_ec || written > now) continue;
    // The cast drops fractions: with a limit of 900, a file 900.9 seconds old counts as 900 and
    // stays, and it goes from 901 on.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - written).count();
    if (age > max_age_seconds) fs::remove(it->path(), entry_ec);
  }
}

std::expected<void, std::string> print_pdf_bytes(const fs::path& data_dir, std::span<const std::uint8_t> pdf,
                                                 const std::optional<std::string>& queue, const std::string& title,
                                                 const std::optional<std::string>& media) {
  const fs::path spool = data_dir / "print-spool";
  if (auto secured = secure_folder(spool); !secured) return secured;
  // Takes away job files left behind by a run that ended before its SpoolFile could delete them.
  sweep_older_than(spool, kJobAge);

  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = since_epoch.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // The process id separates programs sharing the folder, the counter separates calls within one.
  const fs::path path = spool / fmt::format("job-{}-{:x}-{}.pdf", ::getpid(), nanos, job_counter.fetch_add(1));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("could not write the print spool: " + os_error(errno));
  // Made only once the open has succeeded, so a file that already had this name is not deleted.
  // From here on every return removes the job file.
  SpoolFile job(path);
  auto written = write_whole(fd, pdf);
  // Brings out a late write error, such as a full disk, before the print command reads the file.
  if (written && ::fsync(fd) != 0) written = std::unexpected(os_error(errno));
  ::close(fd);
  if (!written) return std::unexpected("could not write the print spool: " + written.error());

  // A blank queue or paper counts as none given, which leaves the choice to the print system.
  const std::string queue_name = queue ? trimmed(*queue) : std::string();
  const std::string paper = media ? trimmed(*media) : std::string();
  if (!paper.empty() && !paper_size_allowed(paper))
    return std::unexpected("not a paper size this printer can be asked for: " + quoted_value(paper));

  // lp and lpr differ in the flags for queue and title only. Queue "bar", title "Bill" and paper
  // "A4" give lp: -d bar -t Bill -o media=A4 -o print-scaling=none and the path.
  auto arguments = [&](const char* queue_flag, const char* title_flag) {
    std::vector<std::string> a;
    if (!queue_name.empty()) a.insert(a.end(), {queue_flag, queue_name});
    a.insert(a.end(), {title_flag, title});
    if (!paper.empty()) a.insert(a.end(), {"-o", "media=" + paper});
    a.insert(a.end(), {"-o", "print-scaling=none", path.string()});
    return a;
  };
  std::string program = "lp";
  auto ran = run_program(program, arguments("-d", "-t"));
  // Only a missing program leads to lpr. A job that lp ran and refused is reported, not tried a
  // second time.
  if (!ran && ran.error() == ENOENT) {
    program = "lpr";
    ran = run_program(program, arguments("-P", "-T"));
    if (!ran && ran.error() == ENOENT)
      return std::unexpected(std::string("no print system found — neither lp nor lpr is installed (CUPS)"));
  }
  if (!ran) return std::unexpected(fmt::format("could not run {}: {}", program, os_error(ran.error())));
  if (ran->status != 0)
    return std::unexpected(fmt::format("{} refused the job: {}", program, trimmed(util::utf8::lossy(ran->errors))));
  return {};
}

std::expected<fs::path, std::string> spool_asset(const fs::path& data_dir, const std::string& name,
                                                 std::span<const std::uint8_t> bytes) {
  // Without separators or "..", the file can only land directly in the assets folder; "a..b.png"
  // is refused as well.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos)
    return std::unexpected("not a print asset name: " + name);
  const fs::path spool = data_dir / "print-spool";
  const fs::path assets = spool / "assets";
  std::error_code ec;
  fs::create_directories(assets, ec);
  if (ec) return std::unexpected("could not create the print spool: " + ec.message());
  for (const auto& folder : {spool, assets})
    if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected("could not secure the print spool: " + os_error(errno));
  sweep_older_than(assets, kAssetAge);
  const fs::path path = assets / name;
  // Unlike a job file, an asset may replace one of the same name, hence O_TRUNC and no O_EXCL.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format("could not write {}: {}", path.string(), os_error(errno)));
  auto written = write_whole(fd, bytes);
  ::close(fd);
  if (!written) return std::unexpected(fmt::format("could not write {}: {}", path.string(), written.error()));
  return path;
}

std::expected<std::vector<std::uint8_t>, std::string> read_spooled_asset(const fs::path& data_dir,
                                                                         const std::string& path) {
  const auto refused = [] { return std::unexpected(std::string("the picture is not one prepared for printing")); };
  // Normalising works on the text alone: ".../assets/../assets/a.png" becomes ".../assets/a.png"
  // and passes, while ".../assets/sub/a.png" has another parent and is refused.
  const fs::path named = fs::path(path).lexically_normal();
  const fs::path assets = (data_dir / "print-spool" / "assets").lexically_normal();
  // A NUL would cut the name short at c_str(), so the file opened would not be the one checked.
  if (path.find('\0') != std::string::npos || !named.is_absolute() || named.parent_path() != assets ||
      !named.has_filename() || named.filename().string().starts_with("."))
    return refused();
  // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; the regular file
  // test below then refuses it.
  const int fd = ::open(named.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refused();
  struct stat st {};
  std::vector<std::uint8_t> bytes;
  // Asks the open descriptor, not the path, so the file measured is the file read. Exactly
  // kAssetLargest bytes still pass.
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kAssetLargest;
  if (whole) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that shrank after it was measured is refused, not answered in part.
    whole = got == bytes.size();
  }
  ::close(fd);
  if (!whole) return refused();
  return bytes;
}

}  // namespace corvanto::app::document_print
