/*
 * Carries a call from a window to its command's handler and the answer back. dispatch looks up the
 * command, checks that the window may call it, and chooses where run executes: on the calling
 * thread, on the outbound pool or through the spawn function. run has take_args check the payload
 * against the command's declared arguments, fills in the actors, counts PIN tries around the
 * handler and turns its outcome into the answer. Queued tasks keep a plain pointer to the
 * Dispatcher, so it and the state it refers to must outlive them.
 */
#include "dispatcher.hpp"
#include "outbound/pool.hpp"

#include <limits>

#include <fmt/format.h>

#include "fixed_sets.hpp"
#include "permissions/permission.hpp"
#include "permissions/try_source.hpp"
#include "sign_in.hpp"
#include "util/log.hpp"
#include "window_access.hpp"

namespace corvanto::app {

namespace {

// Only names and outcomes are logged: arguments and failure texts can carry PIN proofs,
// passphrases and credentials.
auto dispatch_log() { return util::logger("corvanto_pos_lib::dispatch"); }

// The kind names go straight into the refusal texts, so changing one changes what the caller
// reads. Binary values fall to the default.
std::string_view json_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::string: return "string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "floating point";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}

std::string mismatch(const Json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_kind(v), expected);
}

// Separates a wrong kind from a wrong range. For u16, 1.0 gives "invalid type: floating point,
// expected u16", while 70000 gives "invalid value: integer 70000, expected u16".
template <class Int>
std::optional<std::string> check_integer(const Json& v, std::string_view expected) {
  if (!v.is_number_integer()) return mismatch(v, expected);
  bool fits;
  // The JSON library stores integers as either signed or unsigned, and parsed non-negative ones
  // are unsigned. Reading each in its own form keeps values above the signed 64-bit maximum intact
  // for u64.
  if (v.is_number_unsigned()) {
    fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
  } else {
    const auto n = v.get<std::int64_t>();
    // For an unsigned target the minimum is 0, so every negative number fails here. The n < 0 test
    // keeps a negative that is in range from being cast to a huge unsigned number.
    fits = n >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
           (n < 0 || static_cast<std::uint64_t>(n) <=
                         static_cast<std::uint64_t>(std::numeric_limits<Int>::max()));
  }
  if (fits) return std::nullopt;
  return fmt::format("invalid value: integer {}, expected {}", v.dump(), expected);
}

// Only the outer shape is tested, and an array counts as well as an object; the members are not
// looked at here.
bool is_record_form(const Json& v) { return v.is_object() || v.is_array(); }

// The detail of a value that does not decode as `arg`, or none.
std::optional<std::string> check_value(const ArgDecl& arg, const Json& v) {
  switch (arg.type) {
    case ArgType::Text: return v.is_string() ? std::nullopt : std::optional(mismatch(v, "a string"));
    case ArgType::Bool: return v.is_boolean() ? std::nullopt : std::optional(mismatch(v, "a boolean"));
    case ArgType::Int32: return check_integer<std::int32_t>(v, "i32");
    case ArgType::Int64: return check_integer<std::int64_t>(v, "i64");
    case ArgType::Uint16: return check_integer<std::uint16_t>(v, "u16");
    case ArgType::Uint32: return check_integer<std::uint32_t>(v, "u32");
    case ArgType::Uint64: return check_integer<std::uint64_t>(v, "u64");
    case ArgType::Float64: return v.is_number() ? std::nullopt : std::optional(mismatch(v, "f64"));
    case ArgType::TextList:
    case ArgType::PairList:
    case ArgType::ByteList:
    case ArgType::RecordList: {
      if (!v.is_array()) return mismatch(v, "a sequence");
      // The first bad item decides the answer, and an empty list passes. As a byte list, [1, 300]
      // is refused with "invalid value: integer 300, expected u8".
      for (const auto& item : v) {
        std::optional<std::string> bad;
        if (arg.type == ArgType::TextList) {
          if (!item.is_string()) bad = mismatch(item, "a string");
        } else if (arg.type == ArgType::PairList) {
          if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string())
            bad = mismatch(item, "a pair of strings");
        } else if (arg.type == ArgType::ByteList) {
          bad = check_integer<std::uint8_t>(item, "u8");
        } else if (!is_record_form(item)) {
          bad = mismatch(item, fmt::format("struct {}", arg.named));
        }
        if (bad) return bad;
      }
      return std::nullopt;
    }
    case ArgType::Record:
      return is_record_form(v) ? std::nullopt
                               : std::optional(mismatch(v, fmt::format("struct {}", arg.named)));
    case ArgType::FixedSet: return fixed_set_refusal(arg.named, v);
  }
  return std::nullopt;
}

}  // namespace

// KioskPower is decoded by its record reader, whose message becomes the refusal. The other sets
// must be strings, and a Permission must also be a known id.
std::optional<std::string> fixed_set_refusal(std::string_view set, const Json& v) {
  if (set == "KioskPower") {
    auto read = records::read<KioskPower>(v);
    if (read) return std::nullopt;
    return read.error().message;
  }
  if (!v.is_string()) return mismatch(v, fmt::format("enum {}", set));
  if (set == "Permission" && !Permission::from_id(v.get_ref<const std::string&>()))
    return fmt::format("unknown variant of enum {}", set);
  return std::nullopt;
}

namespace {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

}  // namespace

// Null is what take_args stores for an optional argument that was left out or sent as null.
std::optional<std::string> ArgReader::optional_text(const Args& a, std::size_t i) {
  if (a.values_[i].is_null()) return std::nullopt;
  return a.values_[i].get<std::string>();
}

std::string not_built_message(std::string_view name) {
  return fmt::format("command {} is not available in this build", name);
}

std::string not_found_message(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

// Adds exactly one value for each declared argument, in table order, because ArgReader finds them
// by position. Payload keys that no argument declares are ignored.
std::expected<Args, std::string> take_args(
    const CommandEntry& entry, const std::variant<Json, std::vector<std::uint8_t>>& payload) {
  const auto args = args_of(entry);
  std::vector<Json> values;
  values.reserve(args.size());
  for (const ArgDecl& arg : args) {
    // Tested inside the loop, so a bytes payload is refused only when the command declares an
    // argument.
    const Json* object = std::get_if<Json>(&payload);
    if (!object)
      return std::unexpected(invalid_args(
          arg.key, entry.name,
          fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                      entry.name, arg.key)));
    const Json* value = nullptr;
    // JSON that is not an object, such as an array, is treated as having no keys, so a required
    // argument is then reported as missing.
    if (object->is_object()) {
      auto it = object->find(arg.key);
      if (it != object->end()) value = &*it;
    }
    if (!value) {
      if (!arg.optional)
        return std::unexpected(invalid_args(
            arg.key, entry.name, fmt::format("command {} missing required key {}", entry.name, arg.key)));
      values.emplace_back(nullptr);
      continue;
    }
    // Must come before check_value, which would refuse null as a wrong type. A null for a required
    // argument does go on to that check.
    if (value->is_null() && arg.optional) {
      values.emplace_back(nullptr);
      continue;
    }
    if (auto bad = check_value(arg, *value)) return std::unexpected(invalid_args(arg.key, entry.name, *bad));
    values.push_back(*value);
  }
  return Args(std::move(values));
}

// The value is already JSON text and is inserted without quoting or escaping; a default answer
// value gives "value":null.
std::string answer_line(const Answer& answer) {
  std::string out = answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"value":)";
  out += answer.value.text();
  out += '}';
  return out;
}

Dispatcher::Dispatcher(Handlers handlers, AppState& state, Shell* shell, Spawn spawn, OutboundSpawn outbound)
    : handlers_(std::move(handlers)), state_(state), shell_(shell), spawn_(std::move(spawn)),
      outbound_(std::move(outbound)) {}

// When this returns false the call has not been moved from, so invoke can still use its name and
// its answer function. After true, the call may have been moved into a task.
bool Dispatcher::dispatch(Call& call) {
  // The tasks below keep this pointer, so the entry has to outlive them.
  const CommandEntry* entry = find_command(call.name);
  if (!entry) return false;
  // Comes before any look at the arguments, so a refused window gets the same text whatever it
  // sent.
  if (!window_may_call(call.window, entry->name)) {
    dispatch_log()->debug("{}: not allowed in window {}", entry->name, call.window);
    call.answer(Answer{false, not_allowed_message(entry->name)});
    return true;
  }
  if (entry->mode == Mode::Sync) {
    run(*entry, call);
  } else if (entry->mode == Mode::Outbound && outbound_) {
    // A peer that stalls holds an outbound thread, never one that serves a sale; a full pool
    // answers at once rather than queue without end.
    auto answer = call.answer;
    // The call is moved into the task before the pool decides, so the refusal below uses the
    // answer function copied beforehand. The lambda is mutable because run takes the call by
    // non-const reference.
    const bool taken = outbound_([this, entry, call = std::move(call)]() mutable { run(*entry, call); });
    if (!taken) {
      dispatch_log()->debug("{}: the outbound pool is full", entry->name);
      answer(Answer{false, CommandFailure::internal(std::string(outbound::kBusy)).to_json()});
    }
  } else {
    spawn_([this, entry, call = std::move(call)]() mutable { run(*entry, call); });
  }
  return true;
}

void Dispatcher::invoke(Call call) {
  if (dispatch(call)) return;
  dispatch_log()->debug("no command named {}", call.name);
  call.answer(Answer{false, not_found_message(call.name)});
}

// Each path answers once: bad arguments answer and return, and everything later ends in one of the
// two answers at the bottom.
void Dispatcher::run(const CommandEntry& entry, Call& call) {
  auto args = take_args(entry, call.payload);
  if (!args) {
    dispatch_log()->debug("{}: invalid arguments", entry.name);
    call.answer(Answer{false, std::move(args.error())});
    return;
  }
  // A default outcome is a success holding null; each branch below replaces it.
  Outcome outcome;
  if (const Handler& handler = handlers_.get(entry.id)) {
    // Works on the arguments in place, so it has to run before they are moved into the context. If
    // it fails, the handler does not run and its error becomes the outcome.
    if (auto stamped = stamp_actors(state_, call.window, entry, *args); !stamped) {
      outcome = std::unexpected(std::move(stamped.error()));
    } else {
      CallContext context{entry, std::move(*args), call.window, state_, shell_};
      // Every PIN the command checks is a try of this window's, whoever's PIN it is; a person's
      // own wait is kept by the window whose wrong PINs filled it.
      PinTries::Persons persons(state_.pin_tries, call.window);
      // The window's wait is read before the handler runs. The tries object is given the address
      // of persons, which is declared first and so is destroyed after it.
      permissions::TrySource tries(state_.pin_tries.wait_seconds(call.window), &persons);
      outcome = handler(context);
      // Wrong PINs are recorded whether the handler returned success or failure, since the outcome
      // is not examined until later.
      state_.pin_tries.wrong(call.window, tries.wrong_pins());
    }
  } else {
    outcome = std::unexpected(CommandFailure::internal(not_built_message(entry.name)));
  }
  if (outcome) {
    call.answer(Answer{true, std::move(*outcome)});
    return;
  }
  // Null when the failure is not a rejection. The log gets only the code's name, while the caller
  // gets the whole failure as JSON.
  const auto* rejection = outcome.error().rejection();
  dispatch_log()->debug("{}: {}", entry.name,
                        rejection ? fmt::format("refused ({})", records::display_name(rejection->code))
                                  : std::string("internal failure"));
  call.answer(Answer{false, outcome.error().to_json()});
}

}  // namespace corvanto::app
