#pragma once
// The process's first steps, before any window: the one re-execution of a program started from an
// application image (so that the dynamic loader takes the system's Wayland client library first),
// and the web view's environment.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::app {

using EnvReader = std::function<std::optional<std::string>(const char*)>;
using FileExists = std::function<bool(const std::string&)>;

struct Reexec {
  std::string library;     // the Wayland client library to preload
  std::string ld_preload;  // the value LD_PRELOAD gets in the new process
};

// Whether and how to re-execute: only from an application image, only once, and only when a
// Wayland client library is found.
std::optional<Reexec> plan_reexec(const EnvReader& env, const FileExists& exists);

// Replaces the process by the same executable with the same arguments and the planned
// environment; returns only when that fails.
void reexec(const Reexec& plan, char** argv);

// Executes this program again with the arguments it was started with, less "--master": after a
// factory reset the device must come back as one never set up. Returns only when that fails,
// with the system's text.
std::string restart_program(char** argv);

// The program a restart or a relaunch executes: the application image this process was started
// from, when it was (the executable itself lies inside the image's mount, which ends with this
// process, and an update replaces the image file), else this executable.
std::string program_to_start();

// The variable a relaunch hands its new process: the pid of the process that started it.
inline constexpr const char* kRelaunchedBy = "__CORVANTO_RELAUNCHED_BY";

// In a process a relaunch started, waits (a while at most) for the process that started it to
// end, so that what that one still holds as it exits (the ports it listens on, a serial port's
// lock) is free before this one asks for it. Does nothing in a process started otherwise.
void wait_for_relauncher();

// This process's environment as a started program must get it: without the marker and the preload
// of this process's own re-execution, which would keep the new process from making its own.
std::vector<std::string> child_environment();

// Turns the web view's DMA-buffer renderer off unless the variable is already set. False when the
// environment cannot be changed.
bool disable_dmabuf_renderer();

// Reads the real environment, treating a value that is not UTF-8 as unset.
std::optional<std::string> read_env(const char* name);

}  // namespace corvanto::app
