#pragma once
// The real peers of the TLS tests: `openssl s_server` on 127.0.0.1 serving a given pair, a
// blocking client handshake with a configuration under test, and the command-line tools the
// tests read files with. Every wait is bounded in tries and time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fmt/format.h>

#include "support/files.hpp"
#include "tls/verifiers.hpp"

extern char** environ;

namespace tls_peers {

namespace fs = std::filesystem;

using corvanto::support::slurp;
using corvanto::support::spill;

// What a shell command prints on its standard output, trailing line breaks removed.
inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The SHA-256 of a certificate file's DER as the command-line tools work it out.
inline std::string der_sha256(const fs::path& cert) {
  const std::string line =
      output_of(fmt::format("openssl x509 -in '{}' -outform der | sha256sum", cert.string()));
  return line.substr(0, line.find(' '));
}

// A second master's pair, made by the command-line tool, in `dir` as other-cert.pem/other-key.pem.
struct OtherPair {
  fs::path cert;
  fs::path key;
};
inline OtherPair make_other_pair(const fs::path& dir, std::string_view name = "other") {
  OtherPair pair{dir / fmt::format("{}-cert.pem", name), dir / fmt::format("{}-key.pem", name)};
  output_of(fmt::format(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '{}' "
      "-out '{}' -subj /CN=corvanto-master -days 2 2>/dev/null",
      pair.key.string(), pair.cert.string()));
  return pair;
}

// `openssl s_server` on 127.0.0.1, on a port it picks itself, for the test's lifetime.
class SServer {
 public:
  SServer(const fs::path& cert, const fs::path& key, const fs::path& scratch,
          std::vector<std::string> extra = {}) {
    const fs::path out = scratch / fmt::format("s_server-{}.out", counter()++);
    std::string command = fmt::format("exec openssl s_server -www -accept 127.0.0.1:0 -cert '{}' -key '{}'",
                                      cert.string(), key.string());
    for (const auto& arg : extra) command += " " + arg;
    command += fmt::format(" >'{}' 2>&1 </dev/null", out.string());
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return;
    }
    // It prints "ACCEPT 127.0.0.1:<port>" once it listens.
    for (int tries = 0; tries < 500 && port_ == 0; ++tries) {
      const std::string text = slurp(out);
      if (const auto at = text.find("ACCEPT 127.0.0.1:"); at != std::string::npos &&
                                                          text.find('\n', at) != std::string::npos)
        port_ = std::stoi(text.substr(at + 17));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  SServer(const SServer&) = delete;
  SServer& operator=(const SServer&) = delete;

  // 0 when the server did not start listening in time.
  int port() const { return port_; }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

// A TCP connection to 127.0.0.1:port with five-second send and receive limits; -1 when no try
// of twenty connected.
inline int connect_loopback(int port) {
  for (int tries = 0; tries < 20; ++tries) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// One handshake with the configuration: the protocol agreed ("TLSv1.3"), or why it failed (the
// check's refusal when it refused, else OpenSSL's words after "failed: ").
inline std::string handshake(const corvanto::tls::ClientConfig& config,
                                                         int port) {
  if (port == 0) return "failed: the server did not start";
  const int fd = connect_loopback(port);
  if (fd < 0) return "failed: no connection";
  SSL* ssl = SSL_new(config.native());
  SSL_set_fd(ssl, fd);
  ERR_clear_error();
  std::string result;
  if (SSL_connect(ssl) == 1) {
    result = std::string(SSL_get_version(ssl));
    SSL_shutdown(ssl);
  } else if (auto refusal = corvanto::tls::refusal_of(ssl)) {
    result = *refusal;
  } else {
    char text[256] = "handshake failed";
    if (const unsigned long code = ERR_peek_last_error()) ERR_error_string_n(code, text, sizeof text);
    result = std::string("failed: ") + text;
  }
  ERR_clear_error();
  SSL_free(ssl);
  ::close(fd);
  return result;
}

}  // namespace tls_peers
