/*
 * Hands out named loggers that all write through one shared fan-out sink, and turns outside text
 * into something a single log line can carry. A logger keeps a pointer to the fan-out sink rather
 * than a copy of its list, so a LogCapture added later also sees lines from loggers created before
 * it. The capture joins that list when constructed and leaves it when destroyed.
 */
#include "util/log.hpp"

#include <algorithm>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace corvanto::util {
namespace {

// The mutex guards the find-or-create step in `logger`. The `sinks` pointer is not reassigned
// after construction and dist_sink_mt locks its own list, so LogCapture adds and removes sinks
// without taking this mutex.
struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = [] {
    auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    dist->add_sink(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    return dist;
  }();
};

Registry& registry() {
  static Registry r;
  return r;
}

bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x200E && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x061C || c == 0xFEFF;
}

}  // namespace

std::string log_safe(std::string_view text, std::size_t max_chars) {
  std::string out;
  out.reserve(std::min(text.size(), max_chars * 4));
  std::size_t chars = 0, at = 0;
  for (; at < text.size() && chars < max_chars; ++chars) {
    const auto d = utf8::decode(text, at);
    if (!d.ok()) {
      for (std::size_t i = 0; i < d.length; ++i)
        out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[at + i]));
    } else if (d.code_point == '\n') {
      out += "\\n";
    } else if (d.code_point == '\r') {
      out += "\\r";
    } else if (d.code_point == '\t') {
      out += "\\t";
    } else if (needs_escape(d.code_point)) {
      out += fmt::format("\\u{{{:04X}}}", static_cast<std::uint32_t>(d.code_point));
    } else {
      out.append(text.substr(at, d.length));
    }
    at += d.length;
  }
  // With `max_chars` 3, "abcde" becomes "abc … (2 more characters)".
  if (at < text.size()) out += fmt::format(" … ({} more characters)", utf8::char_count(text.substr(at)));
  return out;
}

std::shared_ptr<spdlog::logger> logger(std::string_view module_path) {
  auto& r = registry();
  // Held from lookup to registration: register_logger throws on a name already present, which two
  // threads both missing the lookup would run into.
  std::lock_guard lock(r.mutex);
  std::string name(module_path);
  if (auto existing = spdlog::get(name)) return existing;
  auto created = std::make_shared<spdlog::logger>(name, r.sinks);
  created->set_level(spdlog::level::info);
  spdlog::register_logger(created);
  return created;
}

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  std::vector<LogLine> lines;
  std::vector<LogLine> snapshot() {
    std::lock_guard lock(mutex_);
    return lines;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    lines.clear();
  }

 protected:
  // base_sink calls this with `mutex_` held, the same mutex `snapshot` and `reset` take. The text
  // is copied because the message only views it.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                     std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  registry().sinks->add_sink(sink_);
}

LogCapture::~LogCapture() { registry().sinks->remove_sink(sink_); }

std::vector<LogLine> LogCapture::lines() const { return sink_->snapshot(); }

std::vector<std::string> LogCapture::messages(std::string_view logger_name) const {
  std::vector<std::string> out;
  for (auto& line : sink_->snapshot())
    if (logger_name.empty() || line.logger == logger_name) out.push_back(line.message);
  return out;
}

void LogCapture::clear() { sink_->reset(); }

}  // namespace corvanto::util
