#pragma once
// What a benchmark measures of its own process besides time: resident memory from
// /proc/self/status, and wall-clock seconds for work that spans other processes.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace corvanto::bench {

// A size in KiB: "VmRSS" now, or "VmHWM", the peak since the process started or since
// `restart_peak` was last called.
inline long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

inline void restart_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace corvanto::bench
