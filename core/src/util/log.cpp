#include "util/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace corvanto::util {
namespace {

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

}  // namespace

std::shared_ptr<spdlog::logger> logger(std::string_view module_path) {
  auto& r = registry();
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
