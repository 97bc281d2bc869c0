#pragma once
// The one door from the pages to the back end: a call names a command and carries its arguments
// as a JSON object; the dispatcher takes the arguments the command declares, runs its handler at
// once or as a task, and answers the call exactly once.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_state.hpp"
#include "records/codec.hpp"
#include "command_failure.hpp"
#include "command_table.hpp"
#include "shell.hpp"

namespace corvanto::app {

using Json = nlohmann::json;

// An answer's value as JSON text, written once where it is made. A record is written by its own
// writer, so its members keep their declared order on the way to the page or the headless line;
// a JSON value (whose objects sort their keys) would lose it. A handler that already holds its
// document as text answers it as it stands.
class AnswerText {
 public:
  AnswerText() : text_("null") {}
  AnswerText(std::nullptr_t) : text_("null") {}
  AnswerText(const Json& value) : text_(records::write_text(value)) {}
  // A text or a flag is a JSON string or boolean, as the shell's own refusals are.
  AnswerText(std::string_view message) : AnswerText(Json(message)) {}
  AnswerText(const std::string& message) : AnswerText(Json(message)) {}
  AnswerText(const char* message) : AnswerText(Json(message)) {}
  AnswerText(bool flag) : text_(flag ? "true" : "false") {}
  // A number stays a number: without this, a count or an id would be taken as the flag above.
  template <typename Number>
    requires(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>)
  AnswerText(Number number) : AnswerText(Json(number)) {}

  // A described record (or a list or an option of them) in its declared member order.
  template <records::Codable T>
  static AnswerText of(const T& value) {
    return written(records::to_text(value));
  }
  // Text the caller has written as JSON already, taken as it stands.
  static AnswerText written(std::string text) {
    AnswerText out;
    out.text_ = std::move(text);
    return out;
  }

  const std::string& text() const { return text_; }
  // The value read back, for a caller inside the program that looks into an answer.
  Json json() const { return Json::parse(text_); }
  operator Json() const { return json(); }
  // Equal as JSON values (member order aside).
  friend bool operator==(const AnswerText& a, const Json& b) { return a.json() == b; }
  friend std::ostream& operator<<(std::ostream& out, const AnswerText& a) { return out << a.text_; }

 private:
  std::string text_;
};

// One answer to one call: success with a value, or failure with a value (a failure record, or a
// JSON string for what the dispatcher and the shell refuse themselves).
struct Answer {
  bool ok = false;
  AnswerText value;
};

// An answer as both doors write it: {"ok":…,"value":…}, the value's text as it was written.
std::string answer_line(const Answer& answer);

struct Call {
  std::string name;
  // A JSON object of arguments, or raw bytes.
  std::variant<Json, std::vector<std::uint8_t>> payload = Json::object();
  std::string window;  // the label of the calling window
  std::function<void(Answer)> answer;
};

// A command's arguments after checking, in the table's order; a missing optional one is null. A
// handler reads them through its command's generated record (handler_table.hpp), by name.
class Args {
 public:
  explicit Args(std::vector<Json> values) : values_(std::move(values)) {}

 private:
  friend struct ArgReader;
  std::vector<Json> values_;
};

// Reads an argument by its position: for the generated argument records and the dispatcher's own
// marks (the actor it fills in), never for a handler.
struct ArgReader {
  static const std::string& text(const Args& a, std::size_t i) {
    return a.values_[i].get_ref<const std::string&>();
  }
  static std::optional<std::string> optional_text(const Args& a, std::size_t i);
  static bool boolean(const Args& a, std::size_t i) { return a.values_[i].get<bool>(); }
  template <class T>
  static T number(const Args& a, std::size_t i) {
    return a.values_[i].get<T>();
  }
  template <class T>
  static std::optional<T> optional(const Args& a, std::size_t i) {
    if (a.values_[i].is_null()) return std::nullopt;
    return a.values_[i].get<T>();
  }
  static const Json& value(const Args& a, std::size_t i) { return a.values_[i]; }
  static void set(Args& a, std::size_t i, Json value) { a.values_[i] = std::move(value); }
};

struct CallContext {
  const CommandEntry& entry;
  Args args;
  std::string_view window;
  AppState& state;
  Shell* shell;  // none where no window shell runs
};

using Outcome = std::expected<AnswerText, CommandFailure>;
using Handler = std::function<Outcome(CallContext&)>;

// A handler for each command; a command whose subsystem this build lacks has none and answers
// the internal failure naming it.
class Handlers {
 public:
  void set(CommandId id, Handler handler) { by_id_[static_cast<std::size_t>(id)] = std::move(handler); }
  const Handler& get(CommandId id) const { return by_id_[static_cast<std::size_t>(id)]; }

 private:
  std::array<Handler, kCommandCount> by_id_;
};

// Runs a task on the asynchronous runtime.
using Spawn = std::function<void(std::function<void()>)>;
// Runs a task on the outbound pool, or answers false at once when that pool is full.
using OutboundSpawn = std::function<bool(std::function<void()>)>;

// "command <name> is not available in this build"
std::string not_built_message(std::string_view name);
// "Command <name> not found": the shell's answer to a call the dispatcher does not handle.
std::string not_found_message(std::string_view name);

class Dispatcher {
 public:
  // An outbound command runs by `outbound`; without one (a test's), by `spawn` like the others.
  Dispatcher(Handlers handlers, AppState& state, Shell* shell, Spawn spawn, OutboundSpawn outbound = nullptr);

  // Starts the named command and answers the call (now or from a task), or returns false without
  // answering when no command has that name. A command the calling window may not call is
  // answered "Command <name> not allowed by ACL" at once. Never waits for an asynchronous command.
  bool dispatch(Call& call);

  // What the shell does with every call: dispatch it, or answer the not-found text.
  void invoke(Call call);

 private:
  void run(const CommandEntry& entry, Call& call);

  Handlers handlers_;
  AppState& state_;
  Shell* shell_;
  Spawn spawn_;
  OutboundSpawn outbound_;
};

// The arguments of `entry` taken from a payload, or the invalid-args text of the first that fails.
std::expected<Args, std::string> take_args(const CommandEntry& entry,
                                           const std::variant<Json, std::vector<std::uint8_t>>& payload);

}  // namespace corvanto::app
