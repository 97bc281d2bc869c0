// A Python peer a test starts: Debian's interpreter running one of this folder's scripts, its
// standard input held open (closing it tells the peer to finish) and the first line it prints
// read as its facts.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvanto::test {

class PythonPeer {
 public:
  PythonPeer(const std::string& script, const std::vector<std::string>& args, const std::string& what) {
    int in[2], out[2];
    // Close-on-exec: a second peer started later must not hold this one's ends open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string path = std::string(CORVANTO_APP_TESTS_DIR) + "/" + script;
    std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(path.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    const std::string line = read_line();
    facts_ = nlohmann::json::parse(line, nullptr, false);
    if (!facts_.is_object()) {
      finish();
      throw std::runtime_error(what + " did not start: " + line);
    }
  }
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;
  ~PythonPeer() { finish(); }

  const nlohmann::json& facts() const { return facts_; }

  // The next line the peer prints, without its line feed; empty at its end.
  std::string read_line() {
    std::string line;
    char c;
    while (stdout_ >= 0 && ::read(stdout_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Writes one line to the peer and reads the line it answers.
  std::string tell(const std::string& line) {
    const std::string out = line + "\n";
    for (std::size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::write(stdin_, out.data() + sent, out.size() - sent);
      if (n <= 0) return {};
      sent += static_cast<std::size_t>(n);
    }
    return read_line();
  }

  // Tells the peer to finish and reads its last line (what it recorded), then waits for it.
  std::string finish() {
    std::string last;
    if (pid_ <= 0) return last;
    ::close(stdin_);
    last = read_line();
    ::close(stdout_);
    stdout_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return last;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  nlohmann::json facts_;
};

}  // namespace corvanto::test
