// What a shell command printed, for tests that run a peer or a tool and read its lines.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace corvanto::support {

// Standard output and standard error together; empty when the command could not be started.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> chunk{};
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
  ::pclose(pipe);
  return out;
}

}  // namespace corvanto::support
