#pragma once
// Acting as a person. A window is signed in only by a PIN checked from it (verify_staff_pin);
// every command that acts as someone acts as that window's person, or as a person whose PIN the
// same call carries, and is refused UNAUTHENTICATED otherwise:
//   "sign in on this screen first"            the window has nobody signed in
//   "this screen is signed in as someone else" the command names another person
// A sign-in lapses when the venue locks idle terminals and no act was stamped with it for the
// venue's delay.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_state.hpp"
#include "command_failure.hpp"
#include "dispatcher.hpp"
#include "records/command.hpp"

namespace corvanto::app {

// What a PIN check answers: a match names whether the person holds any permission at all.
enum class PinVerdict { Accepted, WrongPin, NothingGranted };

constexpr auto describe(records::Tag<PinVerdict>) {
  return records::variants<PinVerdict>("accepted", "wrong_pin", "nothing_granted").without_tagged_form();
}

inline constexpr std::string_view kSignInFirst = "sign in on this screen first";
inline constexpr std::string_view kSignedInAsSomeoneElse = "this screen is signed in as someone else";

// The window's person now, after the idle lock has had its say.
std::expected<std::optional<std::string>, CommandFailure> signed_in(AppState& state,
                                                                    std::string_view window);

// Before a handler runs: each @actor argument left out is filled with the window's person (left
// out still when nobody is signed in, for the command's own rule); one given must be that person.
// A passing stamped act restarts the window's idle time.
std::expected<void, CommandFailure> stamp_actors(AppState& state, std::string_view window,
                                                 const CommandEntry& entry, Args& args);

// A person a command names inside its record (as an @actor argument is named): it must be the
// window's person; signed out, or naming someone else, is UNAUTHENTICATED.
std::expected<void, CommandFailure> check_named_actor(AppState& state, std::string_view window,
                                                      std::string_view claimed);

// Who may send a command as whom through submit_command: the window's person; "kds" from the
// kitchen display's window only (admission keeps that actor to the kitchen's kinds); or a person
// whose own PIN the payload carries, for a kind whose handler checks that PIN itself.
std::expected<void, CommandFailure> check_submitted_actor(AppState& state, std::string_view window,
                                                          const records::Command& command);

// The front end says who works at the window: nobody, or someone other than its person, signs
// the window out.
void report_presence(AppState& state, std::string_view window, const std::optional<std::string>& staff_id);

}  // namespace corvanto::app
