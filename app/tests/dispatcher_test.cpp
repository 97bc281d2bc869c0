// The dispatcher over the generated command table: which names it takes, how it takes and refuses
// arguments, in which order it answers, what it keeps out of the log.
#include <cctype>
#include <deque>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "util/log.hpp"

namespace dispatcher_test {

using corvanto::app::Answer;
using corvanto::app::ArgDecl;
using corvanto::app::ArgType;
using corvanto::app::Call;
using corvanto::app::CommandEntry;
using corvanto::app::Json;
using corvanto::app::Mode;
using corvanto::app::Binding;
namespace app = corvanto::app;

// A valid value of each argument type.
Json sample(const ArgDecl& arg) {
  // Only two fixed sets are told apart: an argument named Permission gets "order.write" and one of
  // any other set gets "restart_app". Types without a case of their own fall to the default and
  // get the number 1, so a new type that refuses a number needs a case here.
  switch (arg.type) {
    case ArgType::Text: return "x";
    case ArgType::Bool: return true;
    case ArgType::Float64: return 1.5;
    case ArgType::TextList:
    case ArgType::PairList:
    case ArgType::ByteList:
    case ArgType::RecordList: return Json::array();
    case ArgType::Record: return Json::object();
    case ArgType::FixedSet: return arg.named == "Permission" ? "order.write" : "restart_app";
    default: return 1;
  }
}

// Every required key with a valid value, and no optional one.
Json required_args(const CommandEntry& entry) {
  // Starts as an object, so a command without required arguments is sent {} and not JSON null.
  Json payload = Json::object();
  for (const ArgDecl& arg : app::args_of(entry))
    if (!arg.optional) payload[std::string(arg.key)] = sample(arg);
  return payload;
}

// Builds the exact refusal the cases compare with. For command get_order and key orderId it is
// "invalid args `orderId` for command `get_order`: command get_order missing required key
// orderId"; the numbered fields let each value appear twice.
std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("invalid args `{0}` for command `{1}`: command {1} missing required key {0}",
                     key, command);
}

// A dispatcher whose asynchronous tasks wait in a queue until the test runs them, so that the
// order of answers is the test's to choose.
// The built-in handlers, but the keyboard toggle answers as the real one does and touches
// nothing: the real one stops this user's keyboard program of each known name anywhere on the
// machine, the keyboard test's stand-ins running beside these cases among them.
app::Handlers handlers_acting_on_nothing_outside() {
  auto handlers = app::built_in_handlers();
  const auto* toggle = app::find_command("toggle_virtual_keyboard");
  // Replaced only where a handler already exists. Setting one unconditionally would make a toggle
  // without a handler look built to the case that compares the handlers with the document.
  if (toggle && handlers.get(toggle->id))
    handlers.set(toggle->id, [](app::CallContext&) -> app::Outcome { return Json(nullptr); });
  return handlers;
}

// Holds everything one dispatcher needs and records its answers. The callbacks it hands out
// capture this, so a Harness must stay where it was built and outlive each call it has sent.
class Harness {
 public:
  // The null argument leaves the dispatcher without a window shell, which the os_notify case
  // relies on. The last argument only stores a task; nothing asynchronous runs before run_tasks().
  Harness()
      : state_(dir_.path()),
        dispatcher_(handlers_acting_on_nothing_outside(), state_, nullptr,
                    [this](std::function<void()> task) { tasks_.push_back(std::move(task)); }) {}

  // Sends a call; its answer (when one comes) is appended to answers().
  void send(std::string name, std::variant<Json, std::vector<std::uint8_t>> payload = Json::object()) {
    Call call;
    call.name = name;
    call.payload = std::move(payload);
    call.window = "main";
    // The name is captured by value because call is moved away on the next line and the answer may
    // come much later. Answers are stored in the order they arrive, which can differ from the
    // order of sending.
    call.answer = [this, name](Answer a) { answers_.push_back({name, std::move(a)}); };
    dispatcher_.invoke(std::move(call));
  }
  void run_tasks() {
    // Checks the queue again after each task, so a task that queues another one has that one run
    // as well.
    while (!tasks_.empty()) {
      // The task is moved out and removed before it runs; it may append to the same queue, which
      // then no longer holds a half-finished entry.
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
  }
  // Sends, runs the queued tasks and hands back the one answer.
  Answer ask(std::string name, std::variant<Json, std::vector<std::uint8_t>> payload = Json::object()) {
    // Drops earlier answers so that the count below covers this call alone. Tasks still queued
    // from an earlier send() would run too and add their answers, so ask() expects an empty queue.
    answers_.clear();
    send(std::move(name), std::move(payload));
    run_tasks();
    EXPECT_EQ(answers_.size(), 1u);
    // An answer that never came is reported by the check above; the empty Answer then avoids
    // calling back() on an empty vector.
    return answers_.empty() ? Answer{} : answers_.back().second;
  }
  std::vector<std::pair<std::string, Answer>>& answers() { return answers_; }
  std::size_t queued() const { return tasks_.size(); }

 private:
  // Declaration order matters here: state_ is built from the path of dir_, so the folder must come
  // first, and it is removed only after the state is gone.
  app_test::ScratchDir dir_;
  app::AppState state_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::pair<std::string, Answer>> answers_;
  // Stays last, so that it is destroyed before the state, the queue and the answers that it or its
  // callbacks refer to.
  app::Dispatcher dispatcher_;
};

TEST(CommandTable, HoldsTheCommandsTheFrontEndCalls) {
  const auto all = app::all_commands();
  // The totals are pinned by hand. Adding or removing a command, or changing its mode or binding,
  // means changing the matching number here.
  ASSERT_EQ(all.size(), 322u);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& c) { return c.mode == Mode::Async; }), 50);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& c) { return c.mode == Mode::Outbound; }), 25);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& c) { return c.binding == Binding::Raw; }), 23);
  // An id doubles as the entry's index in the table. Comparing addresses also proves the names
  // unique: with a duplicate, one of the two entries would get the other one back from the lookup.
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(all[i].id), i) << all[i].name;
    EXPECT_EQ(app::find_command(all[i].name), &all[i]) << all[i].name;
  }
  const auto* list_orders = app::find_command("list_orders");
  ASSERT_NE(list_orders, nullptr);
  // One entry is checked in detail: the keys are camelCase although the command name is not, and
  // their order and optional flags are part of what is pinned.
  auto args = app::args_of(*list_orders);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].key, "businessDate");
  EXPECT_TRUE(args[0].optional);
  EXPECT_EQ(args[1].key, "openOnly");
  EXPECT_EQ(args[1].type, ArgType::Bool);
  EXPECT_FALSE(args[1].optional);
}

TEST(Dispatcher, AcceptsEveryNameAndAnswersEachCallOnce) {
  Harness h;
  for (const CommandEntry& entry : app::all_commands()) {
    // Commands of all modes go through ask(), which fails unless exactly one answer has arrived
    // once the queue is empty.
    Answer a = h.ask(std::string(entry.name), required_args(entry));
    // With every required key and no optional one, the arguments pass: whatever the command
    // answers, it is not the dispatcher's own text.
    if (!a.ok && a.value.json().is_string())
      ADD_FAILURE() << entry.name << " answered " << a.value.text();
  }
}

// The sentence of docs/commands.md that says which commands "are answered".
std::string answered_sentence() {
  std::ifstream in(CORVANTO_COMMANDS_DOC);
  std::stringstream read;
  read << in.rdbuf();
  const std::string doc = read.str();
  // Only the first " are answered" in the document counts. A file that cannot be read gives an
  // empty text, so it ends in the same empty result as a missing phrase.
  const auto answered = doc.find(" are answered");
  if (answered == std::string::npos) return "";
  std::size_t start = 0;  // after the last full stop before it
  // In "One. Two are answered" the full stop is at 3 and the space at 4, so start becomes 5 and
  // the result is "Two". A dot inside a file name is followed by a letter and ends nothing. The
  // cast matters because isspace() is undefined for negative char values, which UTF-8 bytes can
  // be.
  for (std::size_t at = 0; at < answered; ++at)
    if (doc[at] == '.' && std::isspace(static_cast<unsigned char>(doc[at + 1]))) start = at + 2;
  return doc.substr(start, answered - start);
}

// docs/commands.md names every command that answers, and no other, so that what it says of this
// build stays true as handlers are written.
TEST(Dispatcher, AnswersExactlyTheCommandsTheDocNames) {
  const std::string sentence = answered_sentence();
  ASSERT_FALSE(sentence.empty()) << "docs/commands.md says in no sentence which commands are answered";
  // The document must also state the table's size in this sentence, as the number followed by the
  // word "commands".
  EXPECT_NE(sentence.find(fmt::format("{} commands", app::kCommandCount)), std::string::npos)
      << "docs/commands.md should count " << app::kCommandCount << " commands in: " << sentence;
  std::set<std::string> named;
  static const std::regex quoted("`([a-z0-9_]+)`");
  // Quoted words that are no command are skipped, so the sentence may put other things in
  // backticks. The iterator points into sentence, which has to live as long as the loop.
  for (std::sregex_iterator it(sentence.begin(), sentence.end(), quoted), end; it != end; ++it)
    if (app::find_command((*it)[1].str())) named.insert((*it)[1].str());

  Harness h;
  for (const CommandEntry& entry : app::all_commands()) {
    const std::string name(entry.name);
    // This exact object marks a command without a handler. Any other answer, a failure included,
    // counts as answered, so the arguments sent must be valid: a refusal of them would pass for a
    // handler.
    const Json not_built{{"kind", "internal"}, {"message", app::not_built_message(name)}};
    const bool answers = h.ask(name, required_args(entry)).value != not_built;
    if (answers && !named.contains(name))
      ADD_FAILURE() << name << " has a handler now: name it among the commands that "
                    << "docs/commands.md says are answered";
    if (!answers && named.contains(name))
      ADD_FAILURE() << name << " is named as answered in docs/commands.md but has no handler: it "
                    << "answers \"" << app::not_built_message(name) << "\"";
  }
}

TEST(Dispatcher, RefusesEachMissingRequiredKeyByName) {
  Harness h;
  int checked = 0;
  for (const CommandEntry& entry : app::all_commands()) {
    const auto args = app::args_of(entry);
    for (std::size_t left_out = 0; left_out < args.size(); ++left_out) {
      // Leaving out an optional key is no error, so there is no refusal to expect.
      if (args[left_out].optional) continue;
      Json payload = Json::object();
      // All other keys are sent, the optional ones too, so the key left out is the only thing the
      // dispatcher can object to.
      for (std::size_t i = 0; i < args.size(); ++i)
        if (i != left_out) payload[std::string(args[i].key)] = sample(args[i]);
      Answer a = h.ask(std::string(entry.name), payload);
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.value, Json(missing_key(entry.name, args[left_out].key)));
      ++checked;
    }
  }
  // Guards against a table whose arguments are empty or all optional: the loops would then check
  // nothing and the case would pass.
  EXPECT_GT(checked, 300);
}

TEST(Dispatcher, RefusesUnknownNamesAsReceived) {
  Harness h;
  // Wrong case, a space at either end, camelCase, one letter short, and empty: none may be trimmed
  // or matched loosely. The explicit length 11 (9 letters and underscore, the NUL, the x) keeps
  // the NUL inside the string, where a plain literal would stop at it and name a real command.
  const std::string names[] = {"Get_order", "get_order ", " get_order", "getOrder", "get_orde", "",
                               std::string("get_order\0x", 11)};
  for (const std::string& name : names) {
    Answer a = h.ask(name, Json{{"orderId", "o-1"}});
    EXPECT_FALSE(a.ok);
    // The name comes back unchanged, the NUL included; for the empty name the text has two spaces
    // between "Command" and "not".
    EXPECT_EQ(a.value, Json("Command " + name + " not found"));
  }
}

TEST(Dispatcher, ChecksArgumentValues) {
  struct Case {
    const char* command;
    Json payload;
    const char* key;  // the key refused, or none when the arguments pass
  };
  // Limits are tried at their edges: 65535 passes as a port while 70000 and -1 do not, 2147483648
  // is one above the largest 32-bit signed integer, and 9223372036854775808 one above the largest
  // 64-bit one. An optional key may be null, a required number may not. A fixed choice is taken as
  // its name or as an object with that single name and null.
  const Case cases[] = {
      {"set_lan_settings", {{"enabled", true}, {"advertise", true}, {"port", 70000}, {"actorStaffId", "s"}}, "port"},
      {"set_lan_settings", {{"enabled", true}, {"advertise", true}, {"port", 65535}, {"actorStaffId", "s"}}, nullptr},
      {"set_lan_settings", {{"enabled", true}, {"advertise", true}, {"port", -1}, {"actorStaffId", "s"}}, "port"},
      {"dev_set_clock_offset", {{"seconds", 1.5}}, "seconds"},
      {"dev_set_clock_offset", {{"seconds", "10"}}, "seconds"},
      {"dev_set_clock_offset", {{"seconds", nullptr}}, "seconds"},
      {"list_orders", {{"businessDate", nullptr}, {"openOnly", true}}, nullptr},
      {"list_orders", {{"businessDate", 5}, {"openOnly", true}}, "businessDate"},
      {"list_orders", {{"openOnly", true}, {"unrelated", {1, 2}}}, nullptr},
      {"recent_deliveries", {{"limit", 2147483648LL}}, "limit"},
      {"get_staff_holding", {{"permission", "staff.write"}}, nullptr},
      {"get_staff_holding", {{"permission", "staff.Write"}}, "permission"},
      {"kiosk_power", {{"action", "shut_down"}}, nullptr},
      {"kiosk_power", {{"action", {{"restart_device", nullptr}}}}, nullptr},
      {"kiosk_power", {{"action", "reboot"}}, "action"},
      {"kiosk_power", {{"action", {{"shut_down", 1}}}}, "action"},
      {"kiosk_power", {{"action", {{"shut_down", nullptr}, {"restart_app", nullptr}}}}, "action"},
      {"set_venue_config", {{"entries", Json::array({Json::array({"a", "b"})})}}, nullptr},
      {"set_venue_config", {{"entries", Json::array({Json::array({"a"})})}}, "entries"},
      {"print_label_job", {{"target", Json::object()}, {"bytes", {0, 255}}}, nullptr},
      {"print_label_job", {{"target", Json::object()}, {"bytes", {256}}}, "bytes"},
      {"submit_command", {{"command", "order.open"}}, "command"},
      {"even_split_preview", {{"orderId", "o"}, {"ways", 9223372036854775808ULL}}, "ways"},
  };
  Harness h;
  for (const Case& c : cases) {
    Answer a = h.ask(c.command, c.payload);
    // The dispatcher refuses arguments with a plain string, while handlers fail with an object.
    // The type is tested first because get<std::string>() throws on anything else.
    const bool refused_args =
        !a.ok && a.value.json().is_string() && a.value.json().get<std::string>().starts_with("invalid args");
    // Passing the argument check is all that is asked here; the handler may still fail, for
    // instance because no device is set up.
    if (!c.key) {
      EXPECT_FALSE(refused_args) << c.command << " " << c.payload.dump() << ": " << a.value.text();
      continue;
    }
    // Stops the case on a mismatch, since the next check reads the value as a string.
    ASSERT_TRUE(refused_args) << c.command << " " << c.payload.dump();
    EXPECT_TRUE(a.value.json().get<std::string>().starts_with(
        fmt::format("invalid args `{}` for command `{}`: ", c.key, c.command)))
        << a.value.text();
  }
}

TEST(Dispatcher, BytesPayloadReachesOnlyCommandsWithoutArguments) {
  Harness h;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(h.ask("host_platform", bytes).value, Json("linux"));
  // The failure is the handler's own, which shows that the raw bytes did not stop the call on its
  // way to a command without arguments.
  EXPECT_EQ(h.ask("get_staff", bytes).value, (Json{{"kind", "internal"}, {"message", "device not set up"}}));
  EXPECT_EQ(h.ask("get_order", bytes).value,
            Json("invalid args `orderId` for command `get_order`: command get_order expected a value "
                 "for key orderId but the IPC call used a bytes payload"));
}

TEST(Dispatcher, ShellCommandsAnswerAsFixed) {
  Harness h;
  // An unknown key is ignored, even by a command that takes no arguments.
  Answer platform = h.ask("host_platform", Json{{"anything", 1}});
  EXPECT_TRUE(platform.ok);
  EXPECT_EQ(platform.value, Json("linux"));

  // Arguments are checked before the handler runs, so a missing key is reported in place of the
  // refusal that follows for a complete call.
  EXPECT_EQ(h.ask("dev_set_clock_offset", Json::object()).value, Json(missing_key("dev_set_clock_offset", "seconds")));
  Answer clock = h.ask("dev_set_clock_offset", Json{{"seconds", 0}});
  EXPECT_FALSE(clock.ok);
  // Compared as parsed JSON, so the line break and key order do not matter, but permission and
  // reason must be present as null.
  EXPECT_EQ(clock.value, Json::parse(R"({"kind":"rejected","rejection":{"code":"FORBIDDEN",
      "message":"the clock cannot be moved in a release build","permission":null,"reason":null}})"));

  for (const char* play : {"play_update_check", "play_update_start"}) {
    Answer a = h.ask(play);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, (Json{{"kind", "internal"}, {"message", "updates come from the app store only on Android"}}));
  }
  // No window shell here: the notification cannot be shown, which is an answer, not a failure.
  Answer notify = h.ask("os_notify", Json{{"key", "k"}, {"orderId", nullptr}, {"title", "t"},
                                          {"body", "b"}, {"attention", false}});
  EXPECT_TRUE(notify.ok);
  EXPECT_EQ(notify.value, Json(false));
  // The optional orderId is absent here as well, yet the refusal names only attention.
  EXPECT_EQ(h.ask("os_notify", Json{{"key", "k"}, {"title", "t"}, {"body", "b"}}).value,
            Json(missing_key("os_notify", "attention")));
  Answer before_setup = h.ask("get_business_date");
  EXPECT_EQ(before_setup.value, (Json{{"kind", "internal"}, {"message", "device not set up"}}));
}

TEST(Dispatcher, AnswersAnAsynchronousCallWhenItsTaskRuns) {
  Harness h;
  h.send("play_update_check");
  h.send("update_check", Json{{"endpoint", 7}});  // even its argument failure waits for the task
  h.send("host_platform");
  // Of three calls only the synchronous one has answered, although it was sent last; the other two
  // sit in the queue.
  ASSERT_EQ(h.answers().size(), 1u);
  EXPECT_EQ(h.answers()[0].first, "host_platform");
  EXPECT_EQ(h.queued(), 2u);
  h.run_tasks();
  ASSERT_EQ(h.answers().size(), 3u);
  // Queued tasks run first in, first out, so the answers keep the order of sending.
  EXPECT_EQ(h.answers()[1].first, "play_update_check");
  EXPECT_EQ(h.answers()[2].first, "update_check");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means
  // "begins with".
  EXPECT_EQ(h.answers()[2].second.value.json().get<std::string>().rfind("invalid args `endpoint`", 0), 0u);
}

TEST(Dispatcher, KeepsArgumentsOutOfTheLog) {
  corvanto::util::LogCapture capture;
  auto log = corvanto::util::logger("corvanto_pos_lib::dispatch");
  const auto level = log->level();
  // The logger is shared by the process. Trace level lets through even the most detailed lines,
  // and the old level is put back below for later cases.
  log->set_level(spdlog::level::trace);
  Harness h;
  // Four paths that could each log a payload: a well-formed call, a refused argument next to a
  // secret one, a passphrase, and an unknown command.
  h.ask("verify_staff_pin", Json{{"staffId", "s-1"}, {"pinProof", "proof-7f3a9c"}});
  h.ask("verify_staff_pin", Json{{"staffId", 12}, {"pinProof", "proof-7f3a9c"}});
  h.ask("offsite_backup_now", Json{{"passphrase", "correct horse battery"}});
  h.ask("no_such_command", Json{{"pinProof", "proof-7f3a9c"}});
  log->set_level(level);
  const auto lines = capture.messages();
  // Without a captured line the loop below would have nothing to search and would prove nothing.
  EXPECT_FALSE(lines.empty());  // the calls were logged, by name
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("proof-7f3a9c"), std::string::npos) << line;
    EXPECT_EQ(line.find("correct horse"), std::string::npos) << line;
  }
}

}  // namespace dispatcher_test
