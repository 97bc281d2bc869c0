#pragma once
// The two ends of a relayed media socket, as outside programs (python3-websockets): a restreamer's
// media socket on a loopback port of its own, and a viewer that connects, sends, reads and reports.
// Every run is bounded in time by `timeout`.
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "records/json_text.hpp"
#include "support/command_output.hpp"
#include "support/venue.hpp"

namespace corvanto::support {

using namespace std::chrono_literals;

inline std::string media_script(const std::string& name) {
  const char* data = std::getenv("CORVANTO_TEST_DATA");
  return std::string(data ? data : "testdata") + "/cameras/" + name;
}


inline std::vector<records::Json> json_lines(const std::string& text) {
  std::vector<records::Json> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.front() == '{') out.push_back(records::Json::parse(line));
  return out;
}

// The restreamer's media socket, a process of its own for the test's length (bounded by timeout).
class MediaPeer {
 public:
  explicit MediaPeer(std::vector<std::string> args) {
    log_ = dir_.path() / "upstream.log";
    std::vector<std::string> argv = {"timeout", "120", "/usr/bin/python3", media_script("ws_upstream.py"), "--log",
                                     log_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execvp(raw[0], raw.data());
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* from = ::fdopen(out[0], "r");
    char line[128] = {};
    if (!std::fgets(line, sizeof line, from) || std::sscanf(line, "port %d", &port_) != 1)
      throw std::runtime_error("the upstream did not start");
    std::fclose(from);
  }
  ~MediaPeer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::string url(const std::string& rest = "/api/ws?src=door") const {
    return "ws://127.0.0.1:" + std::to_string(port_) + rest;
  }
  // The restreamer's base address, as a ready mark names it.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // What it logged, once a line holds `until` (bounded: 20 s).
  std::vector<records::Json> log(const std::string& until = "closed") const {
    std::vector<records::Json> lines;
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(log_);
      std::stringstream text;
      text << in.rdbuf();
      lines = json_lines(text.str());
      for (const auto& l : lines)
        if (l.contains(until)) return lines;
      std::this_thread::sleep_for(100ms);
    }
    return lines;
  }

 private:
  TempDir dir_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Extra arguments for the viewer are given as one shell text.
inline std::vector<records::Json> view(const std::string& url, const std::string& args) {
  return json_lines(command_output("timeout 90 /usr/bin/python3 " + media_script("ws_viewer.py") + " '" + url + "' " + args));
}

}  // namespace corvanto::support
