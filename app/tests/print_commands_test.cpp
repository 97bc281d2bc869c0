// The print commands through the real dispatcher over a master on a temporary folder: training
// banners and refusals, the drawer's permission, device errors as the page learns them, the print
// spool with a recording lp and lpr early on PATH, and print-ready copies of cached pictures.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "master_fixture.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "document_print/document_print.hpp"
#include "fake_printer.hpp"
#include "images/images.hpp"
#include "pin/pin.hpp"
#include "runtime/profile.hpp"
#include "sign_in.hpp"
#include "engine/staff/staff.hpp"
#include "util/digest.hpp"

namespace print_commands_test {

namespace app = corvanto::app;
namespace fs = std::filesystem;
using app::Answer;
using app::Json;
using corvanto::tools::FakePrinter;
using Bytes = std::vector<std::uint8_t>;

std::string proof(std::string_view typed) { return corvanto::util::sha256_hex(typed); }

// Binary mode keeps NUL and 0xFF bytes intact for the byte-for-byte comparisons. A missing file
// reads as an empty string, so a log can be streamed into a failure message whether or not it was
// written.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names a printer by its address instead of a saved id. Such a target has to pass the checks on
// unsaved printers unless a saved printer has the same address.
Json target_of(const FakePrinter& printer) { return {{"kind", "network"}, {"host", "127.0.0.1"}, {"port", printer.port()}}; }

class PrintCommands : public app_test::BossAndWaiter {
 protected:
  // Saves a printer as the printers settings do; its id.
  std::string save_printer(Json printer) {
    // The id is copied out first because the printer is moved into the list below and can't be
    // read afterwards.
    const std::string id = printer["id"];
    // Saving an id again replaces its entry: the old one is blanked to null here and all nulls are
    // erased next. Tests can therefore call saved() inside each request without piling up
    // duplicates.
    for (auto& kept : saved_)
      if (kept["id"] == id) kept = Json(nullptr);
    saved_.erase(std::remove(saved_.begin(), saved_.end(), Json(nullptr)), saved_.end());
    saved_.push_back(std::move(printer));
    // All printers live as one JSON array under a single key, so each save writes the full list
    // again. Writing just the new printer would make the ones saved earlier in the test unknown to
    // the commands.
    engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('printers', ?1)");
      q.bind(1, saved_.dump());
      q.exec();
    });
    return id;
  }
  // The port is part of the id, so two fakes open at the same time get separate entries, while the
  // same fake keeps its id however often it is saved.
  std::string saved(const FakePrinter& printer) {
    return save_printer({{"id", fmt::format("fake-{}", printer.port())}, {"name", "Fake"}, {"transport", "network"},
                         {"address", "127.0.0.1"}, {"port", printer.port()}});
  }
  // Mirrors what the database row holds. It starts empty for each test, because googletest builds
  // a new fixture object every time.
  Json saved_ = Json::array();

  // Loads the profile, changes only the training part and writes it back, so the other settings
  // survive. The commands pick up the change on their next call, with no restart. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  void set_training(bool on) {
    auto profile = app::runtime::load_profile(dir_.path());
    ASSERT_TRUE(profile);
    if (on)
      profile->training = app::runtime::TrainingInfo{"2026-12-19T10:00:00Z", "boss", std::nullopt};
    else
      profile->training.reset();
    ASSERT_TRUE(app::runtime::save_profile(dir_.path(), *profile));
  }
};

// What the printer receives for the op {"op": "text", "text": "A"}. kCut and kPulse below are
// likewise the bytes of one cut and one drawerKick, so expected jobs can be put together op by op.
const Bytes kTextA{0x1B, 0x45, 0x00, 'A', 0x1B, 0x64, 0x01, 0x1B, 0x45, 0x00};
const Bytes kCut{0x1D, 0x56, 0x41, 0x00};
const Bytes kPulse{0x1B, 0x70, 0x00, 0x19, 0xFF};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Sends the same three ops outside and inside training, then a drawer kick alone in training. The
// text and the cut must survive training and the pulse must not.
TEST_F(PrintCommands, ATrainingCopyPrintsTheBannerFirstAndKicksNoDrawer) {
  const Json ops = Json::array({{{"op", "text"}, {"text", "A"}}, {{"op", "drawerKick"}}, {{"op", "cut"}}});
  FakePrinter printer;
  const Answer real = ask("print_ops", {{"printerId", saved(printer)}, {"ops", ops}});
  ASSERT_TRUE(real.ok) << real.value.text();
  // A successful print carries no result, so the page gets JSON null.
  EXPECT_TRUE(real.value.json().is_null());
  set_training(true);
  ASSERT_TRUE(ask("print_ops", {{"printerId", saved(printer)}, {"ops", ops}}).ok);
  ASSERT_TRUE(ask("print_ops", {{"printerId", saved(printer)}, {"ops", Json::array({{{"op", "drawerKick"}}})}}).ok);
  // Each print_ops opens its own connection, so three jobs mean three closed connections. Waiting
  // for them makes sure the fake has read every job to its end before the bytes are compared, and
  // got[i] then follows the order of the requests.
  ASSERT_TRUE(printer.wait_closed(3));
  const Bytes banner{0x1B, 0x61, 0x01, 0x1D, 0x21, 0x11, 0x1B, 0x45, 0x01, 'T', 'R', 'A', 'I', 'N', 'I', 'N', 'G',
                     0x1B, 0x64, 0x01, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00,
                     0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01, 'N', 'O', 'T', ' ', 'A', ' ', 'R', 'E', 'C', 'E', 'I', 'P', 'T',
                     0x1B, 0x64, 0x01, 0x1B, 0x45, 0x00, 0x1B, 0x61, 0x00, 0x1B, 0x64, 0x01};
  const auto got = printer.connections();
  // The pulse sits between the text and the cut, just as the ops were ordered.
  EXPECT_EQ(got[0], concat({{0x1B, 0x40}, kTextA, kPulse, kCut}));
  EXPECT_EQ(got[1], concat({{0x1B, 0x40}, banner, kTextA, kCut}));
  // With its only op dropped, the job still goes out: the two opening bytes and the banner, with
  // nothing after them.
  EXPECT_EQ(got[2], concat({{0x1B, 0x40}, banner}));
}

// Tries the drawer three times: by a waiter without the permission, by the boss in training, and
// by the boss with training off. The two refusals carry different codes, so a page can tell a
// missing right from a wrong state.
TEST_F(PrintCommands, TheDrawerNeedsCashMoveAndStaysShutInTraining) {
  FakePrinter printer;
  sign_in("wes", "2222");
  const Answer forbidden = ask("open_cash_drawer", {{"printerId", saved(printer)}, {"actorStaffId", "wes"}});
  ASSERT_FALSE(forbidden.ok) << forbidden.value.text();
  ASSERT_TRUE(forbidden.value.json().is_object()) << forbidden.value.text();
  EXPECT_EQ(forbidden.value.json()["rejection"]["code"], "FORBIDDEN") << forbidden.value.text();
  sign_in("boss", "1111");
  set_training(true);
  const Answer training = ask("open_cash_drawer", {{"printerId", saved(printer)}, {"actorStaffId", "boss"}});
  ASSERT_FALSE(training.ok);
  EXPECT_EQ(training.value.json()["rejection"]["code"], "ILLEGAL_STATE");
  EXPECT_EQ(training.value.json()["rejection"]["message"], "the drawer does not open in training");
  set_training(false);
  ASSERT_TRUE(ask("open_cash_drawer", {{"printerId", saved(printer)}, {"actorStaffId", "boss"}}).ok);
  ASSERT_TRUE(printer.wait_closed(1));
  const auto got = printer.connections();
  // One connection in total shows that both refusals came before the printer was contacted at all.
  ASSERT_EQ(got.size(), 1u) << "nothing reached the printer before the drawer opened";
  // The pulse travels alone here, without the two opening bytes that a print_ops job starts with.
  EXPECT_EQ(got[0], kPulse);
}

TEST_F(PrintCommands, LabelsTrainingQueriesAndTheFailuresAPageLearns) {
  FakePrinter printer;
  // Scripts the fake: when it receives these three bytes it sends back 0x16, which the status
  // query below expects.
  printer.answer({0x10, 0x04, 0x01}, {0x16});
  // A printer with the local transport is used for both refusals. Outside training the transport
  // is the reason given, but in training the same request is refused for training, which shows
  // that training is checked first.
  const std::string system = save_printer({{"id", "office"}, {"name", "Office"}, {"transport", "local"}, {"address", "Office"}});
  EXPECT_EQ(ask("print_label_job", {{"printerId", system}, {"bytes", {1}}}).value.json()["message"],
            "a label printer is reached here over the network or USB");
  ASSERT_TRUE(ask("print_label_job", {{"printerId", saved(printer)}, {"bytes", {'S', 'I', 'Z', 'E'}}}).ok);
  set_training(true);
  EXPECT_EQ(ask("print_label_job", {{"printerId", system}, {"bytes", {1}}}).value.json()["message"],
            "a training copy prints no labels");
  // Training stops labels but not questions, so the query still reaches the device.
  const Answer status = ask("query_printer", {{"printerId", saved(printer)}, {"payload", {0x10, 0x04, 0x01}}, {"timeoutMs", 1500}});
  ASSERT_TRUE(status.ok) << status.value.text();
  // The device's reply comes back as an array of numbers, here [22] for the one byte 0x16.
  EXPECT_EQ(status.value, Json::array({0x16}));
  ASSERT_TRUE(printer.wait_closed(2));
  // Label bytes go out exactly as given, with no opening bytes and no banner.
  EXPECT_EQ(printer.connections()[0], (Bytes{'S', 'I', 'Z', 'E'}));

  // A malformed target fails while the arguments are read. The message names the argument, the
  // command and the missing field.
  const Answer bad = ask("print_ops", {{"target", {{"kind", "usb"}, {"vendorId", 1208}}}, {"ops", Json::array()}});
  EXPECT_EQ(bad.value.json()["message"], "invalid args `target` for command `print_ops`: missing field `productId`");
  // Finds a port that refuses connections: a fake opens one, its number is noted, and the fake is
  // destroyed at the end of the block.
  std::uint16_t closed = 0;
  {
    FakePrinter gone;
    closed = gone.port();
  }
  const std::string gone_id = save_printer({{"id", "gone"}, {"name", "Gone"}, {"transport", "network"},
                                            {"address", "127.0.0.1"}, {"port", closed}});
  // An empty list of ops still makes the program connect, so the refused connection shows up as an
  // error instead of an empty success.
  const Answer refused = ask("print_ops", {{"printerId", gone_id}, {"ops", Json::array()}});
  EXPECT_EQ(refused.value, (Json{{"kind", "internal"}, {"message", "IO error: Connection refused"}}));
  EXPECT_EQ(ask("list_system_printers", Json::object()).value.json()["message"],
            "System printer listing is only supported on Windows");
}

// Bytes go to saved printers only. A printer not saved yet is tried only from the till by a
// hardware.write holder, and never one on this computer unless it is saved; a picture is one the
// program spooled, and every other path is refused in the same words.
TEST_F(PrintCommands, OnlySavedPrintersAndSpooledPicturesAreReached) {
  // Both fakes listen on this computer, but only printer gets saved. The other stands for a local
  // service that must not receive a single byte.
  FakePrinter printer, service;
  const std::string id = saved(printer);
  const Json unsaved = target_of(service);
  const Json ops = Json::array({{{"op", "text"}, {"text", "A"}}, {{"op", "cut"}}});
  // Brings the answer shapes down to one string to compare: "ok" for success, a bare string error
  // as it is, the message inside a rejection, or else the top-level message.
  const auto refusal = [](const Answer& a) -> std::string {
    if (a.ok) return "ok";
    if (a.value.json().is_string()) return a.value.json().get<std::string>();
    return a.value.json().contains("rejection") ? a.value.json()["rejection"]["message"] : a.value.json()["message"];
  };
  struct Case {
    const char* who;  // signed in on the till; none: nobody
    const char* window;
    Json target;
    std::string refused;
  };
  // The rows also fix the order of the checks. The unsaved target is a loopback address, yet
  // nobody signed in hears about signing in and wes hears about the permission, so the address is
  // judged last. The kitchen window is refused even for the saved printer's own address, since it
  // has to name an id. In the last row a loopback address passes because it belongs to a saved
  // printer.
  const Case cases[] = {
      {nullptr, "main", unsaved, "sign in on this screen first"},
      {"wes", "main", unsaved, "trying a printer that is not saved needs someone who may hardware.write"},
      {"boss", "main", unsaved, "127.0.0.1 is this computer or a link-local address: save the printer first"},
      {"boss", "kds", unsaved, "this screen prints on saved printers only"},
      {"boss", "kds", target_of(printer), "this screen prints on saved printers only"},
      {"boss", "main", {{"kind", "network"}, {"host", "169.254.7.7"}, {"port", 9100}},
       "169.254.7.7 is this computer or a link-local address: save the printer first"},
      {"boss", "main", target_of(printer), "ok"},
  };
  for (const Case& c : cases) {
    // Signs the till out before each row. Otherwise the person from the row before would still be
    // signed in, and a row without a name would not mean nobody.
    app::report_presence(*state_, "main", std::nullopt);
    if (c.who) sign_in(c.who, std::string(c.who) == "boss" ? "1111" : "2222");
    EXPECT_EQ(refusal(ask("print_ops", {{"target", c.target}, {"ops", ops}}, c.window)), c.refused) << c.who << " " << c.window;
    // The kitchen asks printers nothing at all.
    EXPECT_EQ(refusal(ask("query_printer", {{"target", c.target}, {"payload", {0x10, 0x04, 0x01}}, {"timeoutMs", 100}}, c.window)),
              std::string(c.window) == "kds" ? "Command query_printer not allowed by ACL" : c.refused);
  }
  // The same window that was refused an address may print once it names a saved id, and an id that
  // is not in the list is repeated in the refusal.
  EXPECT_EQ(refusal(ask("print_ops", {{"printerId", id}, {"ops", ops}}, "kds")), "ok");
  EXPECT_EQ(refusal(ask("print_ops", {{"printerId", "elsewhere"}, {"ops", ops}}, "kds")), "no printer elsewhere is saved");

  // A picture the program spooled prints; the database, a file elsewhere and a missing one read alike.
  ASSERT_EQ(VIPS_INIT("print_commands_test"), 0);
  std::vector<std::uint8_t> raw{0, 0, 0, 255};
  // libvips does not copy this buffer, so raw has to outlive the image. The pixel is one opaque
  // black RGBA value.
  VipsImage* image = vips_image_new_from_memory(raw.data(), raw.size(), 1, 1, 4, VIPS_FORMAT_UCHAR);
  // A raw buffer says nothing about its colours, so the image is marked as sRGB by hand before it
  // is saved as PNG.
  image->Type = VIPS_INTERPRETATION_sRGB;
  void* png = nullptr;
  std::size_t length = 0;
  ASSERT_EQ(vips_pngsave_buffer(image, &png, &length, nullptr), 0);
  g_object_unref(image);
  // The PNG buffer was allocated by the library, so it is copied into a vector first and then
  // released with g_free.
  const Bytes png_bytes(static_cast<std::uint8_t*>(png), static_cast<std::uint8_t*>(png) + length);
  g_free(png);
  ASSERT_TRUE(app::master_engine(*state_)->cache().cache_image("https://x.test/dot.png", "image/png", png_bytes));
  const std::string spooled = ask("images_export", {{"url", "https://x.test/dot.png"}}).value.json().get<std::string>();
  const auto image_ops = [](const std::string& path) { return Json::array({{{"op", "image"}, {"path", path}}}); };
  EXPECT_EQ(refusal(ask("print_ops", {{"printerId", id}, {"ops", image_ops(spooled)}}, "kds")), "ok");
  const fs::path assets = dir_.path() / "print-spool" / "assets";
  // The link's own path lies inside the assets folder and only its target lies outside. A check on
  // the path text alone would let it through.
  fs::create_symlink(dir_.path() / "corvanto.db", assets / "linked.png");
  // Five ways to miss: the database directly, the database through "..", the link, a file outside
  // the data folder, and a name that does not exist. One wording for all of them means the answer
  // does not tell whether a file is there.
  for (const std::string& path : {(dir_.path() / "corvanto.db").string(), (assets / ".." / ".." / "corvanto.db").string(),
                                  (assets / "linked.png").string(), std::string("/etc/hostname"), (assets / "none.png").string()})
    EXPECT_EQ(refusal(ask("print_ops", {{"printerId", id}, {"ops", image_ops(path)}}, "kds")),
              "Input error: the picture is not one prepared for printing")
        << path;
  ASSERT_TRUE(printer.wait_closed(4));
  const auto jobs = printer.connections();
  ASSERT_EQ(jobs.size(), 4u) << "the till's print and question to the saved printer, the kitchen's text and its picture";
  // The slice below reads bytes 3 to 6, so a shorter job has to end the test here instead of being
  // read past its end.
  ASSERT_GE(jobs[3].size(), 7u);
  EXPECT_EQ(Bytes(jobs[3].begin() + 3, jobs[3].begin() + 7), (Bytes{0x1D, 0x76, 0x30, 0x00})) << "ESC @, CAN, then the raster";
  EXPECT_TRUE(service.connections().empty()) << "nothing reached the service that is no printer";
}

// A recording lp and lpr: each writes its arguments, one a line, and a copy of the file it was given.
class Spool : public PrintCommands {
 protected:
  // Lays out three folders to choose from: lp with lpr, lpr alone, and neither. Every test starts
  // with both programs present.
  Spool() {
    fs::create_directories(bin_.path() / "both");
    fs::create_directories(bin_.path() / "lpr-only");
    fs::create_directories(bin_.path() / "none");
    write_program(bin_.path() / "both" / "lp", "lp");
    write_program(bin_.path() / "both" / "lpr", "lpr");
    write_program(bin_.path() / "lpr-only" / "lpr", "lpr");
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    use("both");
  }
  // The environment belongs to the whole process, so PATH is put back or later tests would still
  // look in this folder.
  ~Spool() override { ::setenv("PATH", old_path_.c_str(), 1); }

  // The script empties the args file, writes its own name and then each argument on a line, and
  // copies the last argument as the printed file. If a file called refuse exists, it then
  // complains on stderr and exits with 3. The copy is made while the program runs, because the job
  // file is removed afterwards.
  void write_program(const fs::path& path, const std::string& name) {
    std::ofstream out(path);
    // cp is called by its absolute path because PATH holds nothing but the chosen folder while the
    // script runs. The other commands are built into the shell.
    out << "#!/bin/sh\n: > '" << (bin_.path() / "args").string() << "'\n"
        << "echo " << name << " >> '" << (bin_.path() / "args").string() << "'\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (bin_.path() / "args").string() << "'; last=\"$a\"; done\n"
        << "/bin/cp \"$last\" '" << (bin_.path() / "printed.pdf").string() << "'\n"
        << "[ -f '" << (bin_.path() / "refuse").string() << "' ] && { echo ' paper jam ' >&2; exit 3; }\nexit 0\n";
    // The file is closed before anyone runs it: this flushes the text, and Linux refuses to
    // execute a file that is still open for writing.
    out.close();
    fs::permissions(path, fs::perms::owner_all);
  }
  void use(const std::string& folder) {
    // The shell the recorders run in stays reachable; lp and lpr come only from the folder.
    ::setenv("PATH", ((bin_.path() / folder).string() + ":/nonexistent").c_str(), 1);
  }
  // Reading the record also deletes it. A later check that the file is absent then proves that no
  // print program ran in between.
  std::vector<std::string> args() {
    std::vector<std::string> lines;
    std::istringstream in(file_text(bin_.path() / "args"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(bin_.path() / "args");
    return lines;
  }
  Answer print(Json queue, std::string title, Json media) {
    return ask("print_document", {{"queue", queue}, {"base64", corvanto::images::to_base64(pdf_)}, {"title", title}, {"media", media}});
  }
  // Counts only regular files directly in the spool, so the assets folder inside it is not taken
  // for a job. A spool that was never created holds no jobs.
  bool spool_has_jobs() {
    const fs::path spool = dir_.path() / "print-spool";
    if (!fs::exists(spool)) return false;
    for (const auto& e : fs::directory_iterator(spool))
      if (e.is_regular_file()) return true;
    return false;
  }

  app_test::ScratchDir bin_;
  std::string old_path_;
  // Contains a newline, a NUL and 0xFF, so handling the document as text anywhere on the way would
  // show in the copy.
  const Bytes pdf_{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 0x00, 0xFF, '%', '%', 'E', 'O', 'F'};
};

TEST_F(Spool, TheArgumentsOfLpAndLpr) {
  // The shell for the recorders: /bin/sh is found by its absolute path in the #! line.
  struct Case {
    std::string folder;
    Json queue;
    std::string title;
    Json media;
    std::vector<std::string> args;  // without the job file's path
  };
  // Queue and paper are trimmed, and null or blank leaves out the option altogether, while an
  // empty title is still passed as an empty argument. A paper name of 64 characters is accepted;
  // the next test refuses 65. With only lpr present the queue and title switch to -P and -T. Every
  // row turns print scaling off.
  const Case cases[] = {
      {"both", " office ", "Bill 12", " A4 ", {"lp", "-d", "office", "-t", "Bill 12", "-o", "media=A4", "-o", "print-scaling=none"}},
      {"both", nullptr, "", nullptr, {"lp", "-t", "", "-o", "print-scaling=none"}},
      {"both", "  ", "T", "  ", {"lp", "-t", "T", "-o", "print-scaling=none"}},
      {"both", "", "T", std::string(64, 'a'), {"lp", "-t", "T", "-o", "media=" + std::string(64, 'a'), "-o", "print-scaling=none"}},
      {"lpr-only", "office", "T", "Letter", {"lpr", "-P", "office", "-T", "T", "-o", "media=Letter", "-o", "print-scaling=none"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue.dump() + " " + c.media.dump());
    use(c.folder);
    const Answer a = print(c.queue, c.title, c.media);
    ASSERT_TRUE(a.ok) << a.value.text();
    auto got = args();
    // One extra line is expected for the job file's path, which comes last. This has to be an
    // ASSERT, because back() on an empty vector is undefined.
    ASSERT_EQ(got.size(), c.args.size() + 1);
    const std::string job = got.back();
    got.pop_back();
    EXPECT_EQ(got, c.args);
    EXPECT_TRUE(fs::path(job).filename().string().starts_with("job-")) << job;
    EXPECT_EQ(fs::path(job).parent_path(), dir_.path() / "print-spool");
    // The recorder's copy is compared, since the job file itself no longer exists by now.
    EXPECT_EQ(file_text(bin_.path() / "printed.pdf"), std::string(pdf_.begin(), pdf_.end()));
    EXPECT_FALSE(fs::exists(job)) << "the job file is gone once the program has ended";
  }
  struct stat st {};
  ::stat((dir_.path() / "print-spool").c_str(), &st);
  // Only the owner may enter the spool folder, so other accounts on the computer can't read the
  // documents in it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Spool, RefusedPaperSizesMissingProgramsAndRefusedJobsLeaveNoJobFile) {
  // Each value breaks one rule: a leading dash that lp could take for an option, a semicolon, one
  // character over the limit of 64, and a space in the middle. Spaces at the ends would merely be
  // trimmed.
  for (const std::string& media : std::vector<std::string>{"-A4", "A4;rm", std::string(65, 'a'), "A 4"}) {
    const Answer a = print(nullptr, "T", media);
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.value.json()["message"].get<std::string>().starts_with("not a paper size this printer can be asked for: \""))
        << a.value.text();
    EXPECT_FALSE(fs::exists(bin_.path() / "args")) << media << " printed nothing";
  }
  EXPECT_EQ(print(nullptr, "T", "-A4").value.json()["message"], "not a paper size this printer can be asked for: \"-A4\"");
  // An empty file is enough, because the recorders only test that it exists.
  std::ofstream(bin_.path() / "refuse") << "";
  // The message joins the program's name with its stderr text, trimmed: " paper jam " becomes
  // "paper jam".
  EXPECT_EQ(print(nullptr, "T", nullptr).value.json()["message"], "lp refused the job: paper jam");
  fs::remove(bin_.path() / "refuse");
  use("none");
  EXPECT_EQ(print(nullptr, "T", nullptr).value.json()["message"], "no print system found — neither lp nor lpr is installed (CUPS)");
  // Covers all the failures above at once: the refused papers, the job lp turned down and the
  // missing programs.
  EXPECT_FALSE(spool_has_jobs());
  EXPECT_EQ(ask("print_document", {{"queue", nullptr}, {"base64", "%%%"}, {"title", "T"}, {"media", nullptr}}).value.json()["message"],
            "document bytes are not valid base64");
}

TEST_F(Spool, SweepsKeepExactlyTheMaximumAgeAndAssetNamesStayInTheFolder) {
  const fs::path folder = dir_.path() / "sweep";
  fs::create_directories(folder / "sub");
  const auto now = fs::file_time_type::clock::now();
  // The limit is 900 seconds, so 900 stays and 901 goes. The sweep reads the clock slightly later
  // than now was taken, so "kept" is a fraction over the limit by then and stays only if ages
  // count in whole seconds.
  for (auto [name, age] : {std::pair{"kept", 900}, {"gone", 901}, {"young", 10}}) {
    std::ofstream(folder / name) << "x";
    fs::last_write_time(folder / name, now - std::chrono::seconds(age));
  }
  // Far older than the limit, yet it must stay: the sweep removes files, not folders.
  fs::last_write_time(folder / "sub", now - std::chrono::seconds(5000));
  app::document_print::sweep_older_than(folder, 900);
  EXPECT_TRUE(fs::exists(folder / "kept"));
  EXPECT_FALSE(fs::exists(folder / "gone"));
  EXPECT_TRUE(fs::exists(folder / "young"));
  EXPECT_TRUE(fs::exists(folder / "sub"));
  // A folder that does not exist must be passed over without an exception, which would fail the
  // test here.
  app::document_print::sweep_older_than(dir_.path() / "no-such-folder", 900);

  // A name may not hold a slash, a backslash or two dots in a row, nor be empty. "..png" and
  // "x..y" are refused too, although neither would leave the folder.
  for (const std::string& name : std::vector<std::string>{"a/b.png", "..png", "x..y", "", "a\\b"}) {
    const auto refused = app::document_print::spool_asset(dir_.path(), name, Bytes{1});
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "not a print asset name: " + name);
  }
  const auto logo = app::document_print::spool_asset(dir_.path(), "logo.png", Bytes{1, 2});
  ASSERT_TRUE(logo) << logo.error();
  EXPECT_EQ(*logo, dir_.path() / "print-spool" / "assets" / "logo.png");

  // Only four bytes, not a whole picture, so the export has to store what it gets without decoding
  // it.
  const std::string picture = corvanto::images::to_base64(Bytes{0x89, 'P', 'N', 'G'});
  const Answer first = ask("print_raster_export", {{"base64", picture}});
  const Answer second = ask("print_raster_export", {{"base64", picture}});
  ASSERT_TRUE(first.ok) << first.value.text();
  // The file name comes from the contents, so exporting the same picture twice gives the same path
  // and no second file.
  EXPECT_EQ(first.value, second.value);
  EXPECT_EQ(fs::path(first.value.json().get<std::string>()).filename().string(),
            app::document_print::raster_asset_name(Bytes{0x89, 'P', 'N', 'G'}));
  // Empty input has a fixed name as well, so a change to how names are computed would show up
  // here.
  EXPECT_EQ(app::document_print::raster_asset_name(Bytes{}), "raster-cbf29ce484222325.png");
  struct stat st {};
  ::stat(first.value.json().get<std::string>().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PrintCommands, ImagesExportWritesAPrintReadyCopyOfACachedPicture) {
  ASSERT_EQ(VIPS_INIT("print_commands_test"), 0);
  // 2 × 1: opaque red (luma 54, black) and fully transparent red (white).
  std::vector<std::uint8_t> raw{255, 0, 0, 255, 255, 0, 0, 0};
  VipsImage* image = vips_image_new_from_memory(raw.data(), raw.size(), 2, 1, 4, VIPS_FORMAT_UCHAR);
  image->Type = VIPS_INTERPRETATION_sRGB;
  void* png = nullptr;
  std::size_t length = 0;
  ASSERT_EQ(vips_pngsave_buffer(image, &png, &length, nullptr), 0);
  g_object_unref(image);
  const Bytes png_bytes(static_cast<std::uint8_t*>(png), static_cast<std::uint8_t*>(png) + length);
  g_free(png);
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  auto engine = app::master_engine(*state_);
  ASSERT_TRUE(engine->cache().cache_image("https://x.test/logo.png", "image/png", png_bytes));
  ASSERT_TRUE(engine->cache().cache_image("https://x.test/logo.svg", "image/svg+xml", Bytes(svg.begin(), svg.end())));

  // A picture that is not in the cache is answered with null, not with an error.
  EXPECT_TRUE(ask("images_export", {{"url", "https://x.test/none.png"}}).value.json().is_null());
  const Answer drawn = ask("images_export", {{"url", "https://x.test/logo.svg"}});
  ASSERT_TRUE(drawn.ok) << drawn.value.text();
  const fs::path svg_path = drawn.value.json().get<std::string>();
  // The SVG is not turned into pixels: its bytes are written out unchanged, under the extension
  // .img.
  EXPECT_EQ(svg_path.extension(), ".img");
  EXPECT_EQ(file_text(svg_path), svg);

  const Answer logo = ask("images_export", {{"url", "https://x.test/logo.png"}});
  ASSERT_TRUE(logo.ok) << logo.value.text();
  const fs::path png_path = logo.value.json().get<std::string>();
  EXPECT_EQ(png_path.parent_path(), dir_.path() / "print-spool" / "assets");
  EXPECT_TRUE(png_path.filename().string().starts_with("print-"));
  EXPECT_EQ(png_path.extension(), ".png");
  const std::string written = file_text(png_path);
  // Decodes the written file again, so the check is on the pixels and does not depend on how the
  // PNG was compressed.
  auto decoded = corvanto::images::decode(Bytes(written.begin(), written.end()));
  ASSERT_TRUE(decoded);
  auto pixels = corvanto::images::to_rgba(*decoded);
  ASSERT_TRUE(pixels);
  // Two pixels of four channels make 8 bytes, so index 0 is the red of the first pixel and index 4
  // the red of the second.
  ASSERT_EQ(pixels->pixels.size(), 8u);
  EXPECT_EQ(pixels->pixels[0], 0);
  EXPECT_EQ(pixels->pixels[4], 255) << "white where it was transparent";
}

// A CUPS of the test's own: its configuration, its socket (CUPS_SERVER) and one queue whose
// backend keeps what it is handed, with the job's title and options beside it.
class PrivateCups {
 public:
  // The order matters: folders, programs and configuration have to be in place before cupsd
  // starts, and the queue can be added only once the socket exists. Any failure leaves ready_
  // false for the test to report.
  explicit PrivateCups(const fs::path& root) : root_(root) {
    for (const char* d : {"etc", "spool", "tmp", "cache", "state", "log", "out", "bin/backend"}) fs::create_directories(root / d);
    // The scheduler's own user writes the captured job; its programs' folders must not be writable by others.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root / "out", fs::perms::all);
    // Borrows the installed CUPS programs through links, all but the backend folder, which was
    // created above and holds just the capture script.
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups"))
      if (entry.path().filename() != "backend") fs::create_symlink(entry.path(), root / "bin" / entry.path().filename());
    // Without arguments a backend lists its devices; with a job, CUPS passes the title as $3, the
    // options as $5 and perhaps a file as $6, or else the data on stdin. The document is written
    // under a .part name and renamed last, after the .job file. Once office.pdf exists, both files
    // are therefore complete, which arrived() relies on.
    std::ofstream(root / "bin" / "backend" / "capture")
        << "#!/bin/sh\nif [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
        << "out=\"${DEVICE_URI#capture:}\"\nif [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
        << "printf '%s\\n%s\\n' \"$3\" \"$5\" > \"$out.job\"\nmv \"$out.part\" \"$out\"\n";
    fs::permissions(root / "bin" / "backend" / "capture", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                             fs::perms::others_read | fs::perms::others_exec);
    const std::string r = root.string();
    // Keeps spool, state, cache and logs under the test's own folder, so a CUPS already running on
    // the computer is not touched. Only the data files are shared.
    std::ofstream(root / "etc" / "cups-files.conf")
        << "ServerRoot " << r << "/etc\nRequestRoot " << r << "/spool\nTempDir " << r << "/tmp\nCacheDir " << r
        << "/cache\nStateDir " << r << "/state\nServerBin " << r << "/bin\nDataDir /usr/share/cups\nAccessLog " << r
        << "/log/access_log\nErrorLog " << r << "/log/error_log\nPageLog " << r << "/log/page_log\n";
    // Listens on a socket file and on no network port, so it can't collide with another scheduler.
    std::ofstream(root / "etc" / "cupsd.conf") << "Listen " << r << "/cups.sock\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                               << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    // Both strings need names of their own, since argv holds pointers into them until the process
    // has been started.
    const std::string c = (root / "etc" / "cupsd.conf").string();
    const std::string f = (root / "etc" / "cups-files.conf").string();
    // The -f flag keeps cupsd in the foreground. Otherwise it would detach, and pid_ would name a
    // process that has already ended.
    std::vector<char*> argv{const_cast<char*>("cupsd"), const_cast<char*>("-f"), const_cast<char*>("-c"), const_cast<char*>(c.c_str()),
                            const_cast<char*>("-s"), const_cast<char*>(f.c_str()), nullptr};
    // On failure pid_ goes back to -1, and the destructor then sends no signal. kill with -1 would
    // reach every process the user may signal.
    if (::posix_spawn(&pid_, "/usr/sbin/cupsd", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::setenv("CUPS_SERVER", (root / "cups.sock").c_str(), 1);
    // Looks for the socket every 25 ms, at most 200 times, which is about five seconds.
    for (int i = 0; i < 200 && !fs::exists(root / "cups.sock"); ++i) ::usleep(25000);
    // lpadmin finds the private scheduler through CUPS_SERVER, set just above. The -E has to
    // follow -p to enable the queue, because before it the flag asks for encryption. No driver is
    // named, so the queue is raw and hands documents on unchanged.
    const std::string add = "lpadmin -p office -v capture:" + r + "/out/office.pdf -E";
    ready_ = fs::exists(root / "cups.sock") && std::system(add.c_str()) == 0;
  }
  ~PrivateCups() {
    // Asks the scheduler to stop and waits until it has ended, so that it no longer writes into
    // the folder and leaves no zombie behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("CUPS_SERVER");
  }
  bool ready() const { return ready_; }
  // The job's file once the backend finished with it (waited for at most ten seconds).
  bool arrived() const {
    for (int i = 0; i < 400 && !fs::exists(root_ / "out" / "office.pdf"); ++i) ::usleep(25000);
    return fs::exists(root_ / "out" / "office.pdf");
  }
  fs::path out(const std::string& name) const { return root_ / "out" / name; }

 private:
  fs::path root_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST_F(PrintCommands, APdfReachesARealCupsQueueByteForByteWithItsTitleAndPaper) {
  if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/bin/lp")) GTEST_SKIP() << "CUPS is not installed";
  app_test::ScratchDir root;
  // Declared after root and so destroyed before it: the scheduler is gone by the time its folder
  // is given up.
  PrivateCups cups(root.path());
  ASSERT_TRUE(cups.ready()) << file_text(root.path() / "log" / "error_log");
  Bytes pdf{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'};
  // Since 31 is odd, i * 31 cut to a byte goes through all 256 values, for example i = 9 gives
  // 279, stored as 23. Any byte that was altered on the way would be noticed.
  for (int i = 0; i < 3000; ++i) pdf.push_back(static_cast<std::uint8_t>(i * 31));
  const Answer printed = ask("print_document", {{"queue", " office "}, {"base64", corvanto::images::to_base64(pdf)},
                                                {"title", "Bill 12"}, {"media", " A4 "}});
  ASSERT_TRUE(printed.ok) << printed.value.text();
  ASSERT_TRUE(cups.arrived()) << file_text(root.path() / "log" / "error_log");
  EXPECT_EQ(file_text(cups.out("office.pdf")), std::string(pdf.begin(), pdf.end()));
  const std::string job = file_text(cups.out("office.pdf.job"));
  // The backend writes the title on the first line and the options on the second.
  EXPECT_TRUE(job.starts_with("Bill 12\n")) << job;
  // The spaces on both sides show that the paper arrived trimmed, as an option of its own among
  // others.
  EXPECT_NE(job.find(" media=A4 "), std::string::npos) << job;
  // lp hands the document over to the scheduler before it exits, so the program's own job file can
  // go even if the queue is still printing.
  for (const auto& e : fs::directory_iterator(dir_.path() / "print-spool")) EXPECT_FALSE(e.is_regular_file()) << e.path();

  const Answer unknown = ask("print_document", {{"queue", "nowhere"}, {"base64", corvanto::images::to_base64(pdf)},
                                                {"title", "T"}, {"media", nullptr}});
  ASSERT_FALSE(unknown.ok);
  // Only the beginning is compared, because the rest is lp's own wording.
  EXPECT_TRUE(unknown.value.json()["message"].get<std::string>().starts_with("lp refused the job: ")) << unknown.value.text();
}

}  // namespace print_commands_test
