// Saving into the user's Downloads folder: only there, never over an existing file.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "downloads.hpp"
#include "window_access.hpp"

namespace downloads_test {

namespace app = corvanto::app;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with expected content fails
// instead of throwing.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The braces pick the vector's range constructor, since pointers cannot become bytes of a list. No
// terminating NUL is added.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator lists a linked folder but does not enter it. A file written through such a link
  // is therefore caught by looking at the target folder, not by this list.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(fs::relative(entry.path(), folder).string());
  // Directory order is unspecified, so two listings can be compared only once sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// A Downloads folder with two ways out of it: "out" links to a folder beside it, and "trap.pdf" to
// a file that does not exist yet. Writing through that second link would create the file outside.
struct Layout {
  // Must stay the first member, as the two paths below are built from it.
  app_test::ScratchDir dir;
  fs::path downloads = dir.path() / "Downloads";
  fs::path outside = dir.path() / "outside";
  Layout() {
    fs::create_directories(downloads / "sub");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, downloads / "out");
    fs::create_symlink(outside / "planted.pdf", downloads / "trap.pdf");
  }
};

TEST(Downloads, RefusesEveryNameThatLeavesTheFolderAndWritesNothing) {
  Layout at;
  // Taken before the attempts, so the comparison at the end also notices a leftover temporary file
  // or a newly made folder.
  const auto before = names_in(at.downloads);
  const std::string absolute_inside = (at.downloads / "a.pdf").string();
  const std::string absolute_outside = (at.outside / "a.pdf").string();
  // Some of these would end up inside the folder, such as "sub/../a.pdf" and the absolute path
  // into it, and are refused all the same. A folder that does not exist is not created for the
  // caller.
  for (const std::string& name : {std::string(""), std::string("sub/"), std::string("../a.pdf"),
                                 std::string("sub/../../a.pdf"), std::string("sub/../a.pdf"), absolute_outside,
                                 absolute_inside, std::string("out/a.pdf"), std::string("missing/a.pdf")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(app::write_download(at.downloads, name, bytes_of("%PDF")));
  }
  EXPECT_EQ(names_in(at.downloads), before);
  EXPECT_TRUE(fs::is_empty(at.outside));
}

TEST(Downloads, NumbersAClashInsteadOfReplacingAndNeverFollowsALinkUnderTheName) {
  Layout at;
  // Three saves under one name: the first keeps it, the next get " (2)" and " (3)" before the
  // extension.
  for (const char* content : {"first", "second", "third"}) ASSERT_TRUE(app::write_download(at.downloads, "receipt-7.pdf", bytes_of(content)));
  EXPECT_EQ(file_text(at.downloads / "receipt-7.pdf"), "first");
  EXPECT_EQ(file_text(at.downloads / "receipt-7 (2).pdf"), "second");
  EXPECT_EQ(file_text(at.downloads / "receipt-7 (3).pdf"), "third");

  // The link's target does not exist, so a check that follows links would call the name free. The
  // link itself has to count as taken, which moves the save on to "trap (2).pdf".
  auto trapped = app::write_download(at.downloads, "trap.pdf", bytes_of("mine"));
  ASSERT_TRUE(trapped) << trapped.error();
  // The returned path has the folder's own links resolved, hence canonical() on the expected side.
  EXPECT_EQ(*trapped, fs::canonical(at.downloads) / "trap (2).pdf");
  EXPECT_TRUE(fs::is_empty(at.outside));

  // A subfolder that already exists is allowed in the name.
  auto nested = app::write_download(at.downloads, "sub/bill-3.pdf", bytes_of("bill"));
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_EQ(file_text(at.downloads / "sub" / "bill-3.pdf"), "bill");
}

TEST(Downloads, ASavedFileIsTheOwnersAlone) {
  Layout at;
  // Even under the most open mask, nobody but the owner reads a saved receipt.
  const mode_t mask = ::umask(0);
  // The mask belongs to the whole process, so it is put back right after the save, before an
  // assertion can leave the case.
  auto saved = app::write_download(at.downloads, "receipt-9.pdf", bytes_of("%PDF"));
  ::umask(mask);
  ASSERT_TRUE(saved) << saved.error();
  // Exact equality: reading and writing for the owner, and no other bit, not even execute.
  EXPECT_EQ(fs::status(*saved).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// The page's call: the folder comes from the user's XDG settings, the bytes as base64, and only the
// main window holds the call.
TEST(Downloads, PageCallWritesIntoTheConfiguredFolderOfTheMainWindowOnly) {
  app_test::ScratchDir home;
  fs::create_directories(home.path() / ".config");
  std::ofstream(home.path() / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Saved\"\n";
  // Copied into a string because the pointer from getenv() may no longer be valid after setenv().
  const std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  // The pointer is kept to tell an unset variable from an empty one; only a variable that was set
  // is restored later.
  const char* old_config = getenv("XDG_CONFIG_HOME");
  const std::string kept_config = old_config ? old_config : "";
  setenv("HOME", home.path().c_str(), 1);
  // With this variable unset, the settings are looked for in .config under the new HOME, where the
  // file above was written.
  unsetenv("XDG_CONFIG_HOME");
  app::PreferenceStores stores(home.path());
  auto saved = app_test::plugin_call(stores, nullptr, "plugin:fs|write_file", {{"path", "r.pdf"}, {"contents", "JVBERi0="}});
  auto garbled = app_test::plugin_call(stores, nullptr, "plugin:fs|write_file", {{"path", "g.pdf"}, {"contents", "%%%"}});
  // Restored before the first assertion, which returns from the case on failure and would leave
  // later cases with a deleted home.
  setenv("HOME", old_home.c_str(), 1);
  if (old_config) setenv("XDG_CONFIG_HOME", kept_config.c_str(), 1);

  // An empty result means that no plugin took the call, which differs from a call taken and
  // failed.
  ASSERT_TRUE(saved && saved->ok) << (saved ? saved->value.text() : "not taken");
  EXPECT_EQ(saved->value.json()["name"], "r.pdf");
  // The test never makes the folder "Saved"; the call has to create it.
  EXPECT_EQ(file_text(home.path() / "Saved" / "r.pdf"), "%PDF-");
  ASSERT_TRUE(garbled);
  EXPECT_FALSE(garbled->ok);
  // Unreadable base64 must fail before a file is made, so not even an empty one may remain.
  EXPECT_FALSE(fs::exists(home.path() / "Saved" / "g.pdf"));

  EXPECT_TRUE(app::window_may_call("main", "plugin:fs|write_file"));
  for (const char* window : {"kds", "display-order", "kiosk-preview"}) EXPECT_FALSE(app::window_may_call(window, "plugin:fs|write_file")) << window;
}

TEST(Downloads, OpensOnlyAFileThatReallyLiesInTheFolder) {
  Layout at;
  // Gives the link trap.pdf a real target, and the next line does the same for the paths to a.pdf.
  // Their refusal below then cannot be put down to a missing file.
  std::ofstream(at.outside / "planted.pdf") << "theirs";
  std::ofstream(at.outside / "a.pdf") << "theirs";
  ASSERT_TRUE(app::write_download(at.downloads, "r.pdf", bytes_of("%PDF")));
  const fs::path saved = fs::canonical(at.downloads) / "r.pdf";
  EXPECT_EQ(app::download_to_open(at.downloads, "r.pdf"), saved);
  // Unlike write_download, opening accepts an absolute path, provided that it leads to a saved
  // file in the folder. The page passes back the path it got from the save.
  EXPECT_EQ(app::download_to_open(at.downloads, saved.string()), saved);
  // Beside the ways out, the list has a missing file and two folders, "sub" and ".", which exist
  // inside but are not files.
  for (const std::string& path : {std::string(""), std::string("missing.pdf"), std::string("sub"), std::string("."),
                                 std::string("../outside/a.pdf"), std::string("sub/../../outside/a.pdf"),
                                 (at.outside / "a.pdf").string(), std::string("out/a.pdf"), std::string("trap.pdf")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(app::download_to_open(at.downloads, path));
  }
}

// The folder holds the user's own downloads too: only the files this program saved are opened,
// and one saved and then replaced under its name is not the file it saved.
TEST(Downloads, OpensOnlyWhatTheProgramSaved) {
  Layout at;
  // Written straight to disk and not through write_download, so the program has no record of
  // saving it.
  std::ofstream(at.downloads / "dropped.pdf") << "theirs";
  ASSERT_TRUE(app::write_download(at.downloads, "kept.pdf", bytes_of("%PDF")));
  ASSERT_TRUE(app::write_download(at.downloads, "swapped.pdf", bytes_of("%PDF")));
  // Renamed over it, so that the new file cannot take the old one's inode number.
  std::ofstream(at.outside / "theirs.pdf") << "theirs";
  // The name is still one the program saved, but the file behind it is another, so a record of
  // names alone would wrongly open it.
  fs::rename(at.outside / "theirs.pdf", at.downloads / "swapped.pdf");
  EXPECT_TRUE(app::download_to_open(at.downloads, "kept.pdf"));
  for (const char* path : {"dropped.pdf", "swapped.pdf"}) {
    SCOPED_TRACE(path);
    const auto refused = app::download_to_open(at.downloads, path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::string(path) + " is not a file this program saved");
  }
}

// The page's "Open" after a save: the shell is handed the saved file, and nothing outside the
// folder ever reaches it.
class OpeningShell final : public app::Shell {
 public:
  bool notify(std::string_view, const std::optional<std::string>&, std::string_view, std::string_view, bool) override {
    return false;
  }
  void emit(std::string_view, const nlohmann::json&, const std::optional<std::string>&) override {}
  std::expected<void, std::string> open_file(const fs::path& path) override {
    // Recorded before the refusal is considered, so opened lists each path that reached the shell,
    // whatever it answered.
    opened.push_back(path);
    if (refuse) return std::unexpected("no application opens this file");
    return {};
  }
  std::vector<fs::path> opened;
  bool refuse = false;
};

TEST(Downloads, PageCallOpensTheSavedFileThroughTheShell) {
  app_test::ScratchDir home;
  const std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  const char* old_config = getenv("XDG_CONFIG_HOME");
  const std::string kept_config = old_config ? old_config : "";
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  // No user-dirs file is written this time, so the folder used is "Downloads" under HOME.
  fs::create_directories(home.path() / "Downloads");
  std::ofstream(home.path() / "secret.txt") << "not for the page";
  app::PreferenceStores stores(home.path());
  OpeningShell shell;
  auto saved = app_test::plugin_call(stores, &shell, "plugin:fs|write_file", {{"path", "r.pdf"}, {"contents", "JVBERi0="}});
  ASSERT_TRUE(saved && saved->ok);
  auto opened = app_test::plugin_call(stores, &shell, "plugin:opener|open_path", {{"path", saved->value.json()["path"]}});
  auto outside = app_test::plugin_call(stores, &shell, "plugin:opener|open_path", {{"path", (home.path() / "secret.txt").string()}});
  // The path is given under the wrong key, which must fail in the call and not reach the shell.
  auto no_path = app_test::plugin_call(stores, &shell, "plugin:opener|open_path", {{"file", "r.pdf"}});
  shell.refuse = true;
  auto refused = app_test::plugin_call(stores, &shell, "plugin:opener|open_path", {{"path", "r.pdf"}});
  // Without a shell the open call is not taken at all, so the result is empty rather than a
  // failure.
  auto windowless = app_test::plugin_call(stores, nullptr, "plugin:opener|open_path", {{"path", "r.pdf"}});
  setenv("HOME", old_home.c_str(), 1);
  if (old_config) setenv("XDG_CONFIG_HOME", kept_config.c_str(), 1);

  ASSERT_TRUE(opened && outside && no_path && refused);
  EXPECT_TRUE(opened->ok) << opened->value.text();
  EXPECT_FALSE(outside->ok);
  EXPECT_FALSE(no_path->ok);
  EXPECT_FALSE(refused->ok);
  const fs::path file = fs::canonical(home.path() / "Downloads" / "r.pdf");
  // Two entries: the first open and the one the shell refused. The outside path and the call
  // without a path left no trace here.
  EXPECT_EQ(shell.opened, (std::vector<fs::path>{file, file}));
  EXPECT_FALSE(windowless);
  EXPECT_FALSE(app::window_may_call("kds", "plugin:opener|open_path"));
}

}  // namespace downloads_test
