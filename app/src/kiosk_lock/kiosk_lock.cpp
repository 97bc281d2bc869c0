#include "kiosk_lock/kiosk_lock.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "app_config.hpp"
#include "app_state.hpp"
#include "commands/master.hpp"
#include "config/rows.hpp"
#include "config/store.hpp"
#include "private_files.hpp"
#include "util/utf8.hpp"

extern char** environ;

namespace corvanto::app::kiosk_lock {

std::expected<void, CommandFailure> KioskLockState::require_grant() {
  std::lock_guard lock(mutex_);
  if (granted_until_ && now_() < *granted_until_) return {};
  return std::unexpected(CommandFailure::internal("the maintenance code has not been entered"));
}

void KioskLockState::grant() {
  std::lock_guard lock(mutex_);
  granted_until_ = now_() + kGrant;
}

void KioskLockState::engage() {
  std::lock_guard lock(mutex_);
  engaged_ = true;
  granted_until_.reset();
}

void KioskLockState::release() {
  std::lock_guard lock(mutex_);
  engaged_ = false;
}

bool KioskLockState::engaged() {
  std::lock_guard lock(mutex_);
  return engaged_;
}

bool refuse_close_while_locked(KioskLockState& lock) { return lock.engaged(); }

std::expected<runtime::DeviceProfile, CommandFailure> require_kiosk(const std::filesystem::path& data_dir) {
  auto profile = runtime::load_profile(data_dir);
  if (!profile || profile->role != "kiosk")
    return std::unexpected(CommandFailure::internal("this device is not a kiosk"));
  return std::move(*profile);
}

namespace {

// The stored code record on this device's own copy of the venue settings.
std::expected<std::optional<std::string>, CommandFailure> stored_code(AppState& state) {
  std::optional<std::string> stored;
  auto read = commands::with_own_conn(state, [&](SQLite::Database& conn, db::StatementCache*,
                                                 util::Instant) -> Outcome {
    auto value = corvanto::config::read(conn, corvanto::config::row::kiosk_maintenance_code);
    if (!value) return std::unexpected(from_database(std::move(value.error())));
    stored = std::move(*value);
    return records::Json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return stored;
}

// The door file's text; none when it is absent, unreadable or not UTF-8.
std::optional<std::string> door_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string out = std::move(text).str();
  if (!util::utf8::valid(out)) return std::nullopt;
  return out;
}

}  // namespace

std::expected<records::Json, CommandFailure> door_open(AppState& state, KioskLockState& lock, std::string_view code,
                                                       std::int64_t now_unix) {
  if (auto kiosk = require_kiosk(state.data_dir); !kiosk) return std::unexpected(std::move(kiosk.error()));
  auto stored = stored_code(state);
  if (!stored) return std::unexpected(std::move(stored.error()));
  std::lock_guard one_at_a_time(lock.door());
  const auto path = state.data_dir / kDoorFile;
  const auto decided = kiosk_door::attempt(kiosk_door::read_door_file(door_text(path)), *stored, code, now_unix);
  // Written whole through a private temporary and renamed, so a torn write never reads as a
  // fresh door.
  if (auto written = write_private_file(path, records::to_text(decided.file)); !written)
    return std::unexpected(CommandFailure::internal("could not record the attempt: " + written.error()));
  if (decided.outcome.kind == kiosk_door::DoorOutcome::Kind::opened) lock.grant();
  return kiosk_door::to_json(decided.outcome);
}

std::expected<KioskDeviceFacts, CommandFailure> device_facts(AppState& state) {
  auto profile = require_kiosk(state.data_dir);
  if (!profile) return std::unexpected(std::move(profile.error()));
  KioskDeviceFacts facts;
  if (profile->device_id) {
    auto name = commands::own_registry_text(state, *profile->device_id, commands::OwnRegistryText::name);
    if (!name) return std::unexpected(std::move(name.error()));
    facts.name = std::move(*name);
  }
  if (!facts.name) facts.name = profile->device_name;
  facts.app_version = std::string(app::config::kVersion);
  facts.local_address = local_address(profile->master_url);
  return facts;
}

std::optional<std::string> run_systemctl(std::string_view argument) {
  std::string program = "systemctl";
  std::string arg(argument);
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (int spawned = ::posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv, environ); spawned != 0)
    return fmt::format("systemctl: {}", std::strerror(spawned));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fmt::format("systemctl: {}", std::strerror(errno));
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return fmt::format("systemctl refused (exit status: {})", WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return fmt::format("systemctl refused (signal: {})", WTERMSIG(status));
  return "systemctl refused (unknown status)";
}

namespace {

// Decimal digits, one "+" allowed before them, 0 to 65535.
std::optional<std::uint16_t> port_of(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

struct HostPort {
  std::string host;
  std::uint16_t port;
};

std::optional<HostPort> host_port(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = url.substr(0, scheme_end);
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find('/'));
  const std::uint16_t default_port = scheme == "https" ? 443 : 80;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    HostPort out{std::string(authority.substr(1, close - 1)), default_port};
    const std::string_view after = authority.substr(close + 1);
    if (after.starts_with(':')) {
      auto port = port_of(after.substr(1));
      if (!port) return std::nullopt;
      out.port = *port;
    }
    return out;
  }
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return HostPort{std::string(authority), default_port};
  auto port = port_of(authority.substr(colon + 1));
  if (!port) return std::nullopt;
  return HostPort{std::string(authority.substr(0, colon)), *port};
}

}  // namespace

std::optional<std::string> local_address(const std::optional<std::string>& master_url) {
  if (!master_url) return std::nullopt;
  auto target = host_port(*master_url);
  if (!target) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target->port);
  if (::getaddrinfo(target->host.c_str(), port.c_str(), &hints, &found) != 0) return std::nullopt;
  std::optional<std::string> out;
  for (addrinfo* a = found; a && !out; a = a->ai_next) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Connecting a datagram socket sends nothing; it only picks the route.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
        ::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      sockaddr_in local{};
      socklen_t length = sizeof local;
      char text[INET_ADDRSTRLEN] = {};
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
          ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        out = text;
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return out;
}

}  // namespace corvanto::app::kiosk_lock
