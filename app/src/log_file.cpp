#include "log_file.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include "app_config.hpp"
#include "util/log.hpp"

namespace corvanto::app {

namespace fs = std::filesystem;

std::optional<fs::path> log_folder() {
  const fs::path id(config::kIdentifier);
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / id / "logs";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return fs::path(home) / ".local" / "state" / id / "logs";
  return std::nullopt;
}

namespace {

// Each line reaches the file as it is written: a program that ends badly keeps its last lines.
class FlushedFile final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit FlushedFile(std::shared_ptr<spdlog::sinks::sink> file) : file_(std::move(file)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    file_->log(msg);
    file_->flush();
  }
  void flush_() override { file_->flush(); }

 private:
  std::shared_ptr<spdlog::sinks::sink> file_;
};

std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_outputs() {
  // Every logger writes through the one shared fan-out; the file joins it beside the console.
  auto log = util::logger("corvanto_pos_lib::log");
  return log->sinks().empty() ? nullptr : std::dynamic_pointer_cast<spdlog::sinks::dist_sink_mt>(log->sinks().front());
}

}  // namespace

void close_log_file(const std::shared_ptr<spdlog::sinks::sink>& file) {
  if (auto shared = shared_outputs()) shared->remove_sink(file);
}

std::expected<std::shared_ptr<spdlog::sinks::sink>, std::string> open_log_file(const fs::path& folder,
                                                                               std::size_t max_bytes) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("cannot make the log folder {}: {}", folder.string(), ec.message()));
  if (::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(fmt::format("cannot keep the log folder {} private", folder.string()));
  const fs::path file = folder / "corvanto.log";
  spdlog::file_event_handlers private_file;
  // Every file the sink opens (the first and each after a rotation) is the user's alone.
  private_file.after_open = [](const spdlog::filename_t&, std::FILE* f) { ::fchmod(::fileno(f), 0600); };
  auto shared = shared_outputs();
  if (!shared) return std::unexpected(std::string("the log has no shared outputs to join"));
  try {
    auto sink = std::make_shared<FlushedFile>(std::make_shared<spdlog::sinks::rotating_file_sink_st>(
        file.string(), max_bytes, kLogFilesKept, false, private_file));
    shared->add_sink(sink);
    return sink;
  } catch (const spdlog::spdlog_ex& e) {
    return std::unexpected(fmt::format("cannot open the log file {}: {}", file.string(), e.what()));
  }
}

}  // namespace corvanto::app
