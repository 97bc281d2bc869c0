#pragma once
// The program without a window (--headless): the device's real runtime and command dispatcher,
// driven through standard input and output, one JSON text per line, for tests that run several
// devices as processes and for hosts without a screen.
//
// In, one per line: {"id": <any JSON, echoed>, "cmd": "<command>", "payload": {...},
// "window": "<label>", default "main"}.
// Out, one per line, each stamped with "monoNs", the monotonic clock (CLOCK_MONOTONIC) in
// nanoseconds:
//   {"monoNs":…,"ready":true}                                  once the device has started
//   {"monoNs":…,"id":…,"ok":true|false,"value":…}              the answer to each command line
//   {"monoNs":…,"event":"<name>","payload":…,"window":null|"<label>"}  what a window would receive
//   {"monoNs":…,"notice":{"key":…,"orderId":…,"title":…,"body":…}}      a desktop notification
// The program ends once standard input is closed and every command started has answered.
#include <filesystem>

namespace corvanto::app {

struct HeadlessOptions {
  std::filesystem::path data_dir;
  bool master_if_unset = false;
};

// The process's exit status: 0 after standard input ended, 1 when the device could not start.
int run_headless(const HeadlessOptions& options);

}  // namespace corvanto::app
