/*
 * Starts a program with its three standard streams on pipes or "/dev/null". Pipes are opened
 * first, then file actions map them onto the child's descriptors 0 to 2, then the spawn runs. The
 * child's ends are closed here whether or not it started. On success the caller owns the remaining
 * ends and the pid.
 */
#include "child_spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace corvanto::app {

std::expected<SpawnedChild, int> spawn_child(const std::vector<std::string>& argv, bool search_path,
                                             ChildStream input, ChildStream output, ChildStream errors) {
  const ChildStream kinds[3] = {input, output, errors};
  // -1 marks an end that is not open, so the closing loops skip it and never close one twice.
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  // The child reads its standard input's pipe and writes the others.
  const auto theirs = [&](int stream) -> int& { return pipes[stream][stream == 0 ? 0 : 1]; };
  const auto close_all = [&] {
    for (auto& pipe : pipes)
      for (int& fd : pipe)
        if (fd >= 0) ::close(std::exchange(fd, -1));
  };
  for (int stream = 0; stream < 3; ++stream) {
    if (kinds[stream] == ChildStream::pipe && ::pipe2(pipes[stream], O_CLOEXEC) != 0) {
      // Kept before close_all, whose close calls may overwrite errno.
      const int error = errno;
      close_all();
      return std::unexpected(error);
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int stream = 0; stream < 3; ++stream) {
    if (kinds[stream] == ChildStream::none)
      posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    else
      posix_spawn_file_actions_adddup2(&actions, kinds[stream] == ChildStream::pipe ? theirs(stream) : theirs(1), stream);
  }
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  SpawnedChild child;
  const int rc = search_path ? ::posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ)
                             : ::posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, reading the child's output would never reach end of file.
  for (int stream = 0; stream < 3; ++stream)
    if (int& end = theirs(stream); end >= 0) ::close(std::exchange(end, -1));
  if (rc != 0) {
    close_all();
    return std::unexpected(rc);
  }
  child.input = pipes[0][1];
  child.output = pipes[1][0];
  child.errors = pipes[2][0];
  return child;
}

}  // namespace corvanto::app
