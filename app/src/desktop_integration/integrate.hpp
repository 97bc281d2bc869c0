#pragma once
// The start-up task of a program started from an application image: offer to install it into the
// user's applications menu, keep the installed files in repair, take over the installed copy
// when this one is newer, ask before an older one replaces it, and hand over to the installed
// copy otherwise. The window shell supplies what needs it (the questions, the exit) as a Host,
// so that the whole task runs against a temporary home folder in the tests.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_integration/state.hpp"
#include "util/semver.hpp"

namespace corvanto::app::desktop_integration {

inline constexpr std::string_view kLogger = "corvanto_pos_lib::desktop_integration";

struct Adoption {
  enum class Kind : std::uint8_t { Adopt, HandOff, Downgrade };
  Kind kind = Kind::HandOff;
  std::optional<util::SemVer> installed;  // with Downgrade: the installed version

  // Never fails: an unknown installed version adopts, one that does not parse hands off.
  static Adoption decide(const IntegrationState& state, const util::SemVer& running);
  bool operator==(const Adoption&) const = default;
};

struct Question {
  std::string title;
  std::string message;
  std::string yes;
  std::string no;
};
Question install_question();
Question downgrade_question(const util::SemVer& running, const util::SemVer& installed);

struct Host {
  util::SemVer running_version;
  // The resource "icons/512x512.png" in the program's resource folder.
  std::function<std::expected<std::filesystem::path, std::string>()> bundled_icon;
  // Shows the question and waits for its answer, without holding the window's loop: true only
  // for the first button.
  std::function<bool(const Question&)> ask;
  // Starts the program as a new process without arguments and does not wait for it.
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> start_detached;
  // Ends this program with status 0, as the window shell ends it.
  std::function<void()> exit_program;
  // Runs a desktop cache program and waits for it; its outcome does not matter.
  std::function<void(const std::string& program, const std::vector<std::string>& args)> run_and_wait;
  std::function<std::optional<std::uint64_t>()> now_seconds;
};

// A host whose cache programs, detached start and clock are the real ones; the questions and
// the exit are the caller's to set.
Host system_host(util::SemVer running_version);

std::expected<void, std::string> integrate(const Host& host, IntegrationState& state, const std::filesystem::path& home,
                                           const std::filesystem::path& source);
std::expected<void, std::string> verify_and_repair(const Host& host, IntegrationState& state,
                                                   const std::filesystem::path& home,
                                                   const std::filesystem::path& running_image);
std::expected<void, std::string> relaunch_if_outside_install_path(const Host& host, const std::filesystem::path& home,
                                                                  const std::filesystem::path& running_image);

using Env = std::function<std::optional<std::string>(const char*)>;

// The whole task; every failure is logged, none returned.
void run(const Host& host, const Env& env);

}  // namespace corvanto::app::desktop_integration
