#pragma once
// Where a benchmark keeps its databases: on tmpfs by default, since the figures are about the
// engine's own work and not the disk's flush time, which would swamp both sides alike.
// CORVANTO_BENCH_DIR picks another folder. Inside it, a folder of this process's own, so that two
// runs at once do not delete each other's files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvanto::bench {

inline const std::filesystem::path& bench_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base = std::getenv("CORVANTO_BENCH_DIR")
                                     ? std::getenv("CORVANTO_BENCH_DIR")
                                 : std::filesystem::is_directory("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    auto own = base / ("corvanto-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(own);
    return own;
  }();
  // Removed when the bench ends (a film bench left 200 MB of tmpfs a run), by the process that
  // made it only: a forked peer that exits must not take its parent's files.
  static const pid_t owner = [] {
    std::atexit([] {
      if (::getpid() != owner) return;
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return ::getpid();
  }();
  return dir;
}

// A database path in the bench folder with no file, journal or shared memory left at it.
inline std::filesystem::path fresh_path(const char* name) {
  auto path = bench_dir() / name;
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  return path;
}

}  // namespace corvanto::bench
