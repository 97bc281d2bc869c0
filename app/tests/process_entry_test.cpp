// When the program re-executes itself with the Wayland client library preloaded.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "process_entry.hpp"

namespace process_entry_test {

namespace app = corvanto::app;

TEST(Reexec, OnlyOnceFromAnApplicationImageWithTheLibraryFirst) {
  struct Case {
    std::map<std::string, std::string> env;
    std::set<std::string> files;
    std::optional<std::string> ld_preload;  // none: no re-execution
  };
  const std::string x86 = "/usr/lib/x86_64-linux-gnu/libwayland-client.so";
  // A restart needs three things: an application image, no marker from an earlier restart, and a
  // library that exists. The marker is what stops an endless loop. A preload already set is kept
  // after the library, joined by a colon, and /usr/lib goes before the x86_64 directory when both
  // have the file.
  const Case cases[] = {
      {{{"APPIMAGE", "/a.AppImage"}}, {x86}, x86},
      {{{"APPIMAGE", "/a.AppImage"}, {"LD_PRELOAD", "/x.so"}}, {x86}, x86 + ":/x.so"},
      {{{"APPIMAGE", "/a.AppImage"}}, {x86, "/usr/lib/libwayland-client.so"}, "/usr/lib/libwayland-client.so"},
      {{{"APPIMAGE", "/a.AppImage"}, {"__CORVANTO_REEXEC", "1"}}, {x86}, std::nullopt},
      {{{"APPIMAGE", "/a.AppImage"}}, {}, std::nullopt},
      {{{"LD_PRELOAD", "/x.so"}}, {x86}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Environment and files are both looked up through functions, so the result does not depend on
    // the machine running the test.
    auto plan = app::plan_reexec(
        [&](const char* name) -> std::optional<std::string> {
          auto it = c.env.find(name);
          if (it == c.env.end()) return std::nullopt;
          return it->second;
        },
        [&](const std::string& path) { return c.files.contains(path); });
    // Stops on a mismatch, because the expected value is read below whenever there is a plan.
    ASSERT_EQ(plan.has_value(), c.ld_preload.has_value());
    if (plan) {
      EXPECT_EQ(plan->ld_preload, *c.ld_preload);
    }
  }
}

TEST(Environment, TheDmaBufRendererIsTurnedOffOnlyWhenUnset) {
  const char* name = "WEBKIT_DISABLE_DMABUF_RENDERER";
  const char* before = std::getenv(name);
  // Copied into a string, because the pointer from getenv may no longer be valid once the variable
  // is changed.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::unsetenv(name);
  ASSERT_TRUE(app::disable_dmabuf_renderer());
  EXPECT_EQ(app::read_env(name), "1");
  // Any value already there stays, 0 included.
  ::setenv(name, "0", 1);
  ASSERT_TRUE(app::disable_dmabuf_renderer());
  EXPECT_EQ(app::read_env(name), "0");
  // Puts back what was there before, keeping an unset variable apart from an empty one.
  if (saved) ::setenv(name, saved->c_str(), 1);
  else ::unsetenv(name);
}

// Runs only as the program a restart started: writes the arguments it was started with, one a
// line, where the variable says.
TEST(Restart, ProbeWritesItsArguments) {
  const char* out = std::getenv("CORVANTO_RESTART_PROBE");
  if (!out) GTEST_SKIP() << "only in a restarted program";
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::ofstream written(out);
  // The kernel separates the arguments with zero bytes. Its list still has the flags that
  // GoogleTest takes out of argv.
  for (std::string arg; std::getline(cmdline, arg, '\0');) written << arg << '\n';
}

TEST(Restart, TheSameProgramStartsAgainWithItsArgumentsButMaster) {
  app_test::ScratchDir dir;
  const std::string out = (dir.path() / "args").string();
  ::setenv("CORVANTO_RESTART_PROBE", out.c_str(), 1);
  std::string args[] = {"corvanto", "--gtest_filter=Restart.ProbeWritesItsArguments", "--master", "--data-dir", "/x"};
  // argv needs writable character pointers and a null at the end; the strings in args own the
  // memory and must outlive the call.
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    // On success this does not return, as the new program replaces the child. Exit code 127
    // therefore means that the restart failed.
    app::restart_program(argv);
    ::_exit(127);
  }
  ::unsetenv("CORVANTO_RESTART_PROBE");
  int status = 0;
  // The file may be read only after the child has ended, when the probe has finished writing.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(out);
  std::ostringstream text;
  text << in.rdbuf();
  // The program name and the order stay as they were, and only --master is gone.
  EXPECT_EQ(text.str(), "corvanto\n--gtest_filter=Restart.ProbeWritesItsArguments\n--data-dir\n/x\n");
}

// From an application image the image file starts again, not the executable inside its mount, and
// without this process's own re-execution marker and preload, so that it makes its own.
TEST(Restart, FromAnImageTheImageFileStartsAgain) {
  app_test::ScratchDir dir;
  const auto image = dir.path() / "Corvanto.AppImage";
  const auto out = dir.path() / "seen";
  {
    // The block closes the script before it is run; Linux refuses to execute a file that is still
    // open for writing.
    std::ofstream script(image);
    // The form with "-unset" prints that word only if the variable is absent, so one that was
    // merely emptied would show up.
    script << "#!/bin/sh\necho \"$0 $@\" > '" << out.string()
           << "'\necho \"reexec=${__CORVANTO_REEXEC-unset} preload=${LD_PRELOAD-unset}\" >> '" << out.string() << "'\n";
  }
  // A new file is not executable, and without this the restart could not run it.
  std::filesystem::permissions(image, std::filesystem::perms(0755));
  std::string args[] = {"corvanto", "--master", "--data-dir", "/x"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
  const pid_t child = ::fork();
  // The variables are set in the child alone, so the test program's own environment needs no
  // restoring.
  if (child == 0) {
    ::setenv("APPIMAGE", image.c_str(), 1);
    ::setenv("__CORVANTO_REEXEC", "1", 1);
    ::setenv("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/libwayland-client.so:/nonexistent-user.so", 1);
    app::restart_program(argv);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(out);
  std::ostringstream text;
  text << in.rdbuf();
  // The first argument is now the image's path. Of the two preloads only the Wayland library is
  // taken out; the user's own entry survives, with no colon left over.
  EXPECT_EQ(text.str(), image.string() + " --data-dir /x\nreexec=unset preload=/nonexistent-user.so\n");
}

}  // namespace process_entry_test
