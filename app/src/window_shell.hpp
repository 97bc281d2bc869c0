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
};

// Builds the application and runs its event loop; returns the process's exit status.
int run_shell(const ShellOptions& options);

}  // namespace corvanto::app
