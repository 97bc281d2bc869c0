#pragma once
// One spdlog logger per module path ("corvanto_pos_core::db"); every logger writes to the same
// shared sinks so that tests can watch what the program logs.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace corvanto::util {

// The logger of one module path, created on first use and shared afterwards.
std::shared_ptr<spdlog::logger> logger(std::string_view module_path);

// Text from outside the program (a page's log message, a pulled name) as one log line can carry
// it: control characters, line and paragraph separators and bidirectional controls written as
// escapes (\n, \r, \t, \u{202E}), malformed bytes as \xNN, and everything after the first
// `max_chars` characters replaced by a count of them, so a message can neither forge a line of
// its own nor grow the log without bound.
inline constexpr std::size_t kLoggedTextChars = 2000;
std::string log_safe(std::string_view text, std::size_t max_chars = kLoggedTextChars);

struct LogLine {
  spdlog::level::level_enum level;
  std::string logger;
  std::string message;
};

// Records every line logged while it lives (tests use it to check exact log lines).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  // Messages only, optionally only those of one logger.
  std::vector<std::string> messages(std::string_view logger_name = {}) const;
  void clear();

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace corvanto::util
