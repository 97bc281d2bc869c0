#pragma once
// What the command layer's tests share.
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dispatcher.hpp"
#include "shell.hpp"
#include "shell_plugins.hpp"

namespace app_test {

// A loopback port nothing listens on once this returns.
inline std::uint16_t unused_port() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor held(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return held.local_endpoint().port();
}

// A temporary folder, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanto-app-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A call to the shell's own services as a page of the window `window` makes it: its answer, or
// none when the shell does not take the call.
inline std::optional<corvanto::app::Answer> plugin_call(corvanto::app::PreferenceStores& stores,
                                                        corvanto::app::Shell* shell, std::string name,
                                                        nlohmann::json payload, std::string window = "main") {
  std::optional<corvanto::app::Answer> answer;
  corvanto::app::Call call;
  call.name = std::move(name);
  call.window = std::move(window);
  call.payload = std::move(payload);
  call.answer = [&](corvanto::app::Answer a) { answer = std::move(a); };
  if (!corvanto::app::answer_plugin_call(call, stores, shell)) return std::nullopt;
  return answer;
}

// One call through the dispatcher as a page of the window `window` makes it: its one answer
// (an empty one, and a failure, when none or more came).
inline corvanto::app::Answer dispatch(corvanto::app::Dispatcher& dispatcher, std::string name,
                                      nlohmann::json payload, std::string window = "main") {
  std::vector<corvanto::app::Answer> answers;
  corvanto::app::Call call;
  call.name = name;
  call.payload = std::move(payload);
  call.window = std::move(window);
  call.answer = [&](corvanto::app::Answer a) { answers.push_back(std::move(a)); };
  dispatcher.invoke(std::move(call));
  EXPECT_EQ(answers.size(), 1u) << name;
  return answers.empty() ? corvanto::app::Answer{} : std::move(answers.front());
}

// A shell without windows that keeps every event sent to it, from any thread.
class RecordingShell final : public corvanto::app::Shell {
 public:
  struct Emitted {
    std::string event;
    nlohmann::json payload;
    std::optional<std::string> label;
  };
  bool notify(std::string_view, const std::optional<std::string>&, std::string_view, std::string_view,
              bool) override {
    return false;
  }
  void emit(std::string_view event, const nlohmann::json& payload,
            const std::optional<std::string>& label) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(event), payload, label});
  }
  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  void restart() override { ++restarts; }
  std::atomic<int> restarts{0};
  // Window requests, as "fullscreen <label> on|off" and "above <label> on|off"; every label is a
  // window here.
  bool set_fullscreen(std::string_view label, std::optional<bool> on) override {
    return request(fmt::format("fullscreen {} {}", label, on.value_or(true) ? "on" : "off"));
  }
  bool set_keep_above(std::string_view label, bool on) override {
    return request(fmt::format("above {} {}", label, on ? "on" : "off"));
  }
  std::vector<std::string> window_requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  bool request(std::string text) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(text));
    return true;
  }
  mutable std::mutex mutex_;
  std::vector<Emitted> emitted_;
  std::vector<std::string> requests_;
};

}  // namespace app_test
