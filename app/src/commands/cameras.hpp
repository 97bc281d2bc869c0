#pragma once
// The venue restreamer's login. "cameras.restreamerUrl" is copied to every device, to the backups
// and into windows, so the address is kept there without user and password; the login is held in
// this device's secret store and joined to the address only where the back end dials it.
#include <expected>
#include <optional>
#include <string>

#include "app_state.hpp"
#include "command_failure.hpp"
#include "engine/config.hpp"

namespace corvanto::app::commands {

// A settings write's restreamer address, its login split off: the entry now holds the address
// without it, and `login` is what was typed in it (none when nothing was).
struct RestreamerAddressWrite {
  std::string address;
  std::optional<std::string> login;
};
std::optional<RestreamerAddressWrite> take_restreamer_login(engine::ConfigEntries& entries);

// After the write is stored: a typed login is kept for the address; with none typed, the kept
// one stays only while the address is still the one it belongs to.
std::expected<void, CommandFailure> keep_restreamer_login(AppState& state, const RestreamerAddressWrite& write);

// Whether a login is kept for the saved address (what the Cameras tab shows in its place).
std::expected<bool, CommandFailure> restreamer_login_kept(AppState& state);

// An address an earlier build stored with its login, moved the same way: the login into the
// secret store, the address without it back into the settings. A master's alone; true when
// something was moved.
std::expected<bool, std::string> move_restreamer_login(AppState& state);

}  // namespace corvanto::app::commands
