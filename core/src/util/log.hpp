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
