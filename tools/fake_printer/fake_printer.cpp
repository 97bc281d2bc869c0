/*
 * Runs a loopback TCP server on one accept thread plus one thread per connection, and turns
 * captured print bytes into comparable text lines. The accept thread gives each connection an
 * index and starts `serve`, which gathers the bytes under that index, sends matching replies and,
 * once the peer closes, hands the bytes to the hook. The lists, the closed count and the hook are
 * shared under `mutex_`, while the listener and the two flags are atomics read without it.
 * `transcript` stands apart from the server and works on a finished byte string.
 */
#include "fake_printer.hpp"

#include "pictures.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

namespace corvanto::tools {

FakePrinter::FakePrinter(std::uint16_t port) : port_(port) {
  // The listener is open before the thread starts, so a failed bind throws with no thread to join,
  // and `port()` is already final when the constructor returns.
  open_listener();
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakePrinter::~FakePrinter() {
  // The order matters: once the acceptor has seen `stop_` and been joined, nothing adds to
  // `servers_` or `open_fds_`, so the loop below can walk `servers_` without the lock.
  stop_ = true;
  acceptor_.join();
  refuse();
  {
    std::lock_guard lock(mutex_);
    // Shutting a socket down makes a blocked `recv` return, which ends its `serve` loop. The lock
    // is dropped before the joins because `serve` needs it to finish.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : servers_) t.join();
}

void FakePrinter::open_listener() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("fake printer: socket failed");
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error(fmt::format("fake printer: cannot listen on 127.0.0.1:{}", port_));
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // For port 0 this stores the port the system chose, so `listen_again` binds the same number and
  // clients can come back to it.
  port_ = ntohs(address.sin_port);
  listener_ = fd;
}

void FakePrinter::refuse() {
  // The exchange hands the descriptor to one caller only, so a second `refuse`, or the destructor
  // after one, finds -1 and closes nothing.
  const int fd = listener_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void FakePrinter::listen_again() {
  // Does nothing while already listening; opening again would overwrite the descriptor still in
  // use.
  if (listener_ < 0) open_listener();
}

void FakePrinter::answer(Bytes question, Bytes reply) {
  std::lock_guard lock(mutex_);
  answers_.emplace_back(std::move(question), std::move(reply));
}

void FakePrinter::on_closed(std::function<void(std::size_t, const Bytes&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<Bytes> FakePrinter::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FakePrinter::wait_closed(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Counts closures since construction, not since the call, and returns false if the limit passes
  // first.
  return changed_.wait_for(lock, limit, [&] { return closed_ >= count; });
}

void FakePrinter::accept_loop() {
  while (!stop_) {
    const int listener = listener_;
    if (listener < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    pollfd p{listener, POLLIN, 0};
    // The 50 ms limit lets the loop notice `stop_` or a changed listener even when nobody
    // connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (never_read_) {
      const int small = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    std::lock_guard lock(mutex_);
    // The thread is given an index rather than a reference, because `connections_` may move its
    // elements when it grows.
    const std::size_t index = connections_.size();
    connections_.emplace_back();
    open_fds_.push_back(fd);
    servers_.emplace_back([this, index, fd] { serve(index, fd); });
  }
}

void FakePrinter::serve(std::size_t index, int fd) {
  std::uint8_t buffer[65536];
  for (;;) {
    if (never_read_) {
      // While reading is off nothing looks at the socket, so the destructor's shutdown would go
      // unseen; `stop_` is what ends this loop.
      if (stop_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Bytes reply;
    {
      std::lock_guard lock(mutex_);
      // Matching runs on all bytes so far, so a question split over two reads is still found. It
      // runs once per read, on the end of the data only, and if several questions fit, the one
      // added last wins.
      Bytes& got = connections_[index];
      got.insert(got.end(), buffer, buffer + n);
      for (const auto& [question, answer] : answers_)
        if (got.size() >= question.size() && std::equal(question.rbegin(), question.rend(), got.rbegin()))
          reply = answer;
    }
    if (!reply.empty()) (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  std::function<void(std::size_t, const Bytes&)> hook;
  Bytes got;
  {
    std::lock_guard lock(mutex_);
    ::close(fd);
    // The descriptor is closed and taken off the list under one lock, so the destructor cannot
    // shut down a number the system has since given to another socket.
    std::erase(open_fds_, fd);
    ++closed_;
    hook = hook_;
    got = connections_[index];
  }
  // Called on copies and outside the lock, so the hook may itself call `connections()` or
  // `answer()` without deadlock.
  if (hook) hook(index, got);
  changed_.notify_all();
}

namespace {

struct Attributes {
  bool bold = false;
  int width = 1;
  int height = 1;
  int align = 0;
};

std::string run_line(const std::string& text, const Attributes& a) {
  std::string line = fmt::format("text \"{}\"", text);
  if (a.bold) line += " bold";
  if (a.align == 1) line += " center";
  if (a.align == 2) line += " right";
  if (a.width != 1 || a.height != 1) line += fmt::format(" {}x{}", a.width, a.height);
  return line;
}

}  // namespace

namespace {

// A label job as one line per label: its size in dots, its copies, and its own commands.
std::vector<std::string> label_transcript(const Bytes& b) {
  const auto labels = is_tspl(b) ? tspl_labels(b) : zpl_labels(b);
  if (!labels) return {fmt::format("{} not readable: {}", is_tspl(b) ? "tspl" : "zpl", labels.error())};
  std::vector<std::string> out;
  for (const auto& label : *labels) {
    std::string line = fmt::format("{} label {}x{} copies {}", is_tspl(b) ? "tspl" : "zpl", label.picture.width, label.picture.height, label.copies);
    for (const auto& extra : label.extra) line += " | " + extra;
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace

std::vector<std::string> transcript(const Bytes& b) {
  // Label jobs are plain text and would otherwise be read as one long ESC/POS text run.
  if (is_tspl(b) || is_zpl(b)) return label_transcript(b);
  std::vector<std::string> out;
  Attributes a;
  std::string text;
  std::string unknown;
  // Neighbouring unknown bytes share one "hex" line. Branches that emit a line flush it first,
  // which keeps the lines in byte order.
  auto flush_unknown = [&] {
    if (!unknown.empty()) out.push_back("hex" + unknown);
    unknown.clear();
  };
  auto print_text = [&] {
    flush_unknown();
    out.push_back(run_line(text, a));
    text.clear();
  };
  const std::size_t n = b.size();
  // Gives -1 past the end, so a command cut short matches no byte value and falls through to the
  // later branches.
  auto at = [&](std::size_t i) -> int { return i < n ? b[i] : -1; };
  std::size_t i = 0;
  while (i < n) {
    const int c = b[i];
    if (c == 0x1B && at(i + 1) == 0x40) {
      flush_unknown();
      out.push_back("init");
      a = {};
      i += 2;
    } else if (c == 0x1B && at(i + 1) == 0x61 && i + 2 < n) {
      a.align = b[i + 2];
      i += 3;
    } else if (c == 0x1B && at(i + 1) == 0x45 && i + 2 < n) {
      a.bold = b[i + 2] != 0;
      i += 3;
    } else if (c == 0x1D && at(i + 1) == 0x21 && i + 2 < n) {
      // The high four bits hold width - 1 and the low four height - 1: 0x11 gives 2x2.
      a.width = (b[i + 2] >> 4) + 1;
      a.height = (b[i + 2] & 0x0F) + 1;
      i += 3;
    } else if (c == 0x1B && at(i + 1) == 0x64 && i + 2 < n) {
      const int lines = b[i + 2];
      // Printing the text uses up one of the n lines: "Hi" with n = 4 gives the text and "feed 3".
      // Without text, n = 1 is an empty text line and n = 3 is "feed 3".
      if (!text.empty() || lines == 1) {
        print_text();
        if (lines > 1) out.push_back(fmt::format("feed {}", lines - 1));
      } else {
        flush_unknown();
        out.push_back(fmt::format("feed {}", lines));
      }
      i += 3;
    } else if (c == 0x0A) {
      print_text();
      i += 1;
    } else if (c == 0x1D && at(i + 1) == 0x56 && at(i + 2) == 0x41 && i + 3 < n) {
      flush_unknown();
      out.push_back("cut");
      i += 4;
    } else if (c == 0x1B && at(i + 1) == 0x70 && i + 4 < n) {
      flush_unknown();
      out.push_back(fmt::format("drawer {} {} {}", b[i + 2], b[i + 3], b[i + 4]));
      i += 5;
    } else if (c == 0x18) {
      i += 1;
    } else if (c == 0x1D && at(i + 1) == 0x76 && at(i + 2) == 0x30 && i + 7 < n) {
      flush_unknown();
      // The width is sent in bytes, low byte first: 64 with 100 rows reads as "raster 512x100".
      // The image bytes are then skipped, or they would be read as commands.
      const std::size_t row = b[i + 4] | (b[i + 5] << 8);
      const std::size_t rows = b[i + 6] | (b[i + 7] << 8);
      out.push_back(fmt::format("raster {}x{}", row * 8, rows));
      i += 8 + row * rows;
    } else if (c == 0x1D && at(i + 1) == 0x28 && at(i + 2) == 0x6B && i + 6 < n) {
      // The length counts from the byte at i + 5, so the command takes 5 + length bytes. QR data
      // starts at i + 8: length 4 means one character.
      const std::size_t length = b[i + 3] | (b[i + 4] << 8);
      const int fn = b[i + 6];
      static thread_local int qr_size = 0;
      static thread_local int qr_level = 0;
      if (fn == 0x43) qr_size = b[i + 7];
      if (fn == 0x45) qr_level = b[i + 7];
      if (fn == 0x50) {
        flush_unknown();
        std::string data(b.begin() + static_cast<long>(i + 8), b.begin() + static_cast<long>(std::min(n, i + 5 + length)));
        out.push_back(fmt::format("qr size {} level {:x} \"{}\"", qr_size, qr_level, data));
      }
      i += 5 + length;
    } else if ((c == 0x1B || c == 0x1D || c == 0x10) && i + 1 < n) {
      // The length of an unknown command cannot be told, so just two bytes are taken and whatever
      // follows is read afresh.
      unknown += fmt::format(" {:02x} {:02x}", c, b[i + 1]);
      i += 2;
    } else if (c >= 0x20) {
      text += static_cast<char>(c);
      i += 1;
    } else {
      unknown += fmt::format(" {:02x}", c);
      i += 1;
    }
  }
  // Text with no print command after it is marked, so a test can tell it from a printed line.
  if (!text.empty()) out.push_back(run_line(text, a) + " unprinted");
  flush_unknown();
  return out;
}

}  // namespace corvanto::tools
