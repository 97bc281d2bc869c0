#pragma once
// The venue restreamer's login. "cameras.restreamerUrl" is copied to every device, to the backups
// and into windows, so the address is kept there without user and password; the login is held in
// this device's secret store and joined to the address only where the back end dials it.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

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
// The write also gains the mark the other devices read ("cameras.restreamerLoginKept"): whether a
// login is kept for the address once the write has passed; a page's own entry for it is dropped.
std::expected<std::optional<RestreamerAddressWrite>, CommandFailure> take_restreamer_login(AppState& state,
                                                                                          engine::ConfigEntries& entries);

// After the write is stored: a typed login is kept for the address; with none typed, the kept
// one stays only while the address is still the one it belongs to.
std::expected<void, CommandFailure> keep_restreamer_login(AppState& state, const RestreamerAddressWrite& write);

// Clears the kept login and, on a master, the mark, written as `actor`.
std::expected<void, CommandFailure> forget_restreamer_login(AppState& state, std::string_view actor);

// Whether a login is kept for the saved address (what the Cameras tab shows in its place).
std::expected<bool, CommandFailure> restreamer_login_kept(AppState& state);

// An address an earlier build stored with its login, moved the same way: the login into the
// secret store, the address without it back into the settings; a mark that disagrees with the
// secret store is set right. A master's alone; true when a login was moved.
std::expected<bool, std::string> move_restreamer_login(AppState& state);
// The same, run wherever a device becomes the master (its start, a promotion), logging the outcome.
void tidy_restreamer_login(AppState& state);

}  // namespace corvanto::app::commands
