#include "headless.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "command_handlers.hpp"
#include "backoffice/worker.hpp"
#include "outbound/pool.hpp"
#include "dispatcher.hpp"
#include "shell.hpp"
#include "shell_plugins.hpp"
#include "util/log.hpp"

namespace corvanto::app {

namespace {

constexpr std::string_view kHeadlessLog = "corvanto_pos_core::headless";
constexpr std::string_view kMainWindow = "main";

// Standard output is shared by the answers, the events and the notices of every thread; each
// line goes out whole and at once, so a reader waiting for one line is never left waiting.
class Lines {
 public:
  // Stamped under the lock, so the stamps rise line by line.
  void write(Json line) {
    std::lock_guard lock(mutex_);
    line["monoNs"] = stamp();
    put(line.dump(-1, ' ', false, Json::error_handler_t::replace));
  }

  // An answer: its value's text as it was written, so a record keeps its declared order.
  void write_answer(const Json& id, const Answer& answer) {
    std::lock_guard lock(mutex_);
    std::string text = R"({"id":)";
    records::append_text(text, id);
    text += fmt::format(R"(,"monoNs":{},"ok":{},"value":)", stamp(), answer.ok);
    text += answer.value.text();
    text += '}';
    put(text);
  }

 private:
  static std::int64_t stamp() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static void put(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  std::mutex mutex_;
};

class HeadlessShell final : public Shell {
 public:
  explicit HeadlessShell(Lines& lines) : lines_(lines) {}

  bool notify(std::string_view key, const std::optional<std::string>& order_id,
              std::string_view title, std::string_view body, bool) override {
    lines_.write(Json{{"notice", Json{{"key", key},
                                      {"orderId", order_id ? Json(*order_id) : Json()},
                                      {"title", title},
                                      {"body", body}}}});
    return true;
  }
  void emit(std::string_view event, const Json& payload, const std::optional<std::string>& label) override {
    lines_.write(Json{{"event", event}, {"payload", payload}, {"window", label ? Json(*label) : Json()}});
  }

 private:
  Lines& lines_;
};

// Counts the commands that have not answered yet, so the end of input waits for them.
class Outstanding {
 public:
  void start() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int count_ = 0;
};

// The call a line asks for, or the text saying why the line is not one.
std::expected<Call, std::string> call_of(const std::string& line) {
  Json parsed = Json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object())
    return std::unexpected("a command line is one JSON object");
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string())
    return std::unexpected("a command line names its command as \"cmd\"");
  Call call;
  call.name = cmd->get<std::string>();
  if (auto payload = parsed.find("payload"); payload != parsed.end()) call.payload = std::move(*payload);
  call.window = std::string(kMainWindow);
  if (auto window = parsed.find("window"); window != parsed.end()) {
    if (!window->is_string() || window->get_ref<const std::string&>().empty())
      return std::unexpected("\"window\" is a window's label");
    call.window = window->get<std::string>();
  }
  return call;
}

}  // namespace

int run_headless(const HeadlessOptions& options) {
  Lines lines;
  HeadlessShell shell(lines);
  auto state = set_up_device(shell, options.data_dir, options.master_if_unset);
  if (!state) {
    fmt::print(stderr, "Failed to setup app: {}\n", state.error());
    return 1;
  }
  boost::asio::thread_pool pool{4};
  // Requests to the outside world, apart from the threads that serve commands.
  outbound::Pool outbound(outbound::kThreads, outbound::kWaiting);
  Dispatcher dispatcher(built_in_handlers(), **state, &shell,
                        [&pool](std::function<void()> task) { boost::asio::post(pool, std::move(task)); },
                        [&outbound](std::function<void()> task) { return outbound.post(std::move(task)); });
  std::optional<backoffice::FeedWorker> feeds;
  feeds.emplace(**state, [&outbound](std::function<void()> task) { return outbound.post(std::move(task)); });
  Outstanding outstanding;
  lines.write(Json{{"ready", true}});

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json id;
    if (Json parsed = Json::parse(line, nullptr, false); parsed.is_object() && parsed.contains("id"))
      id = parsed["id"];
    auto call = call_of(line);
    if (!call) {
      lines.write_answer(id, Answer{false, call.error()});
      continue;
    }
    outstanding.start();
    call->answer = [&lines, &outstanding, id](Answer answer) {
      lines.write_answer(id, answer);
      outstanding.done();
    };
    if (answer_plugin_call(*call, (*state)->stores(), &shell)) continue;
    dispatcher.invoke(std::move(*call));
  }
  outstanding.wait_idle();
  feeds.reset();
  pool.join();
  outbound.join();
  {
    std::unique_lock lock((*state)->runtime_lock);
    (*state)->runtime.reset();
  }
  util::logger(kHeadlessLog)->info("standard input ended; stopping");
  return 0;
}

}  // namespace corvanto::app
