// The restreamer stand-in (fakes/restreamer_standin.py) on a loopback port of its own, for cases
// that reach it as the venue's saved restreamer rather than as this device's sidecar on its
// fixed ports. Its control and request log are files of its folder, read afresh by the stand-in.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

namespace corvanto::test {

class StandinPeer {
 public:
  // On `host`, an address of this machine (a test's namespace may hold one that is no loopback);
  // with a `login` ("user:password") it refuses every request that does not carry it.
  StandinPeer(std::filesystem::path folder, const nlohmann::json& control = nlohmann::json::object(),
              std::string host = "127.0.0.1", std::string_view login = {})
      : folder_(std::move(folder)), host_(std::move(host)) {
    namespace asio = boost::asio;
    std::filesystem::create_directories(folder_);
    {
      asio::io_context ioc;
      asio::ip::tcp::acceptor held(ioc, {asio::ip::make_address(host_), 0});
      port_ = held.local_endpoint().port();
    }
    const std::string config = (folder_ / "restreamer.yaml").string();
    {
      std::ofstream out(config);
      out << "api:\n  listen: \"" << host_ << ":" << port_ << "\"\n";
      if (const auto colon = login.find(':'); colon != std::string_view::npos)
        out << "  username: \"" << login.substr(0, colon) << "\"\n  password: \"" << login.substr(colon + 1)
            << "\"\n  local_auth: true\n";
    }
    steer(control);
    const std::string control_env = "STANDIN_CONTROL=" + (folder_ / "control.json").string();
    const std::string log_env = "STANDIN_LOG=" + (folder_ / "requests.jsonl").string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("STANDIN_")) env.push_back(*e);
    env.push_back(const_cast<char*>(control_env.c_str()));
    env.push_back(const_cast<char*>(log_env.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string script = std::string(CORVANTO_APP_TESTS_DIR) + "/fakes/restreamer_standin.py";
    std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                            const_cast<char*>("-config"), const_cast<char*>(config.c_str()), nullptr};
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      asio::io_context ioc;
      asio::ip::tcp::socket probe(ioc);
      boost::system::error_code ec;
      probe.connect({asio::ip::make_address(host_), port_}, ec);
      if (!ec) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop();
    throw std::runtime_error("the restreamer stand-in did not listen");
  }
  StandinPeer(const StandinPeer&) = delete;
  StandinPeer& operator=(const StandinPeer&) = delete;
  ~StandinPeer() { stop(); }

  std::string base() const { return "http://" + host_ + ":" + std::to_string(port_); }
  void steer(const nlohmann::json& control) const { std::ofstream(folder_ / "control.json") << control.dump(); }
  // Its request log so far, one value a line.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream file(folder_ / "requests.jsonl");
    for (std::string line; std::getline(file, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::filesystem::path folder_;
  std::string host_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace corvanto::test
