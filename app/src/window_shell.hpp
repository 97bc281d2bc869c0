#pragma once
// The desktop window: GTK 3 and WebKitGTK behind a small interface, so that only one translation
// unit of the program sees their headers.
#include <filesystem>
#include <optional>

namespace corvanto::app {

struct ShellOptions {
  std::filesystem::path data_dir;
  // When set, the window checks itself once the page has loaded (title, full screen, a command
  // called from the page), writes what it found and a screenshot into this folder, and closes.
  std::optional<std::filesystem::path> probe_dir;
  // When set, a "kds" window opens beside the main one; once both pages have loaded the program
  // reports what each received and what the page could do with windows, waits for one page's
  // process to end and reports its reload, then closes.
  std::optional<std::filesystem::path> runtime_probe_dir;
  // A device without a profile file is set up as the venue master (--master).
  bool master_if_unset = false;
  // A WebDriver session may drive the windows (--automation): every web view is created under
  // automation and the session's first browsing context is the main window.
  bool automation = false;
  // The program's own arguments, for starting it again when a command asks for a restart.
  char** argv = nullptr;
};

// Builds the application and runs its event loop; returns the process's exit status.
int run_shell(const ShellOptions& options);

}  // namespace corvanto::app
