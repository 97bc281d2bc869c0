#pragma once
// Starting a helper program with its standard streams on pipes: the pipes are made close-on-exec
// together, and the child's ends are closed here once it holds them (ours too when it did not
// start), so no descriptor of a pipe outlives its use in either process.
#include <expected>
#include <string>
#include <vector>

#include <sys/types.h>

namespace corvanto::app {

// Where one of the child's standard streams goes: nowhere ("/dev/null"), a pipe of its own whose
// other end this program holds, or (standard error only) the standard output's pipe.
enum class ChildStream { none, pipe, with_output };

// This program's ends of the child's pipes, -1 where a stream has none.
struct SpawnedChild {
  pid_t pid = -1;
  int input = -1;   // writes to its standard input
  int output = -1;  // reads its standard output
  int errors = -1;  // reads its standard error
};

// `argv[0]` is the program: a path, or with `search_path` a name looked for on PATH. The error is
// the errno of the pipe or the spawn that failed.
std::expected<SpawnedChild, int> spawn_child(const std::vector<std::string>& argv, bool search_path,
                                             ChildStream input, ChildStream output, ChildStream errors);

}  // namespace corvanto::app
