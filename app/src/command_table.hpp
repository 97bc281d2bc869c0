#pragma once
// The commands the front end may call, as generated from app/commands/commands.table: names,
// modes and the arguments each handler takes, in order.
#include <cstdint>
#include <span>
#include <string_view>

#include "command_ids.hpp"

namespace corvanto::app {

enum class ArgType : std::uint8_t {
  Text,
  Bool,
  Int32,
  Int64,
  Uint16,
  Uint32,
  Uint64,
  Float64,
  TextList,
  PairList,    // [[text, text], ...]
  ByteList,    // [0..255, ...]
  Record,      // the record's own JSON form: an object, or the array of its field values
  RecordList,  // a list of records
  FixedSet,    // the name of one member of a fixed set
};

// What the dispatcher does with a text argument before the handler runs.
enum class ArgMark : std::uint8_t {
  None,
  Actor,   // the person the command acts as: the window's sign-in, filled in when left out
  Proved,  // a person the command proves with the Proof argument beside it
  Proof,   // a PIN proof: never kept, logged or echoed
};

struct ArgDecl {
  std::string_view key;
  ArgType type;
  bool optional;           // absent or null means none
  std::string_view named;  // the record or fixed set, for Record, RecordList and FixedSet
  ArgMark mark;
};

// Outbound: the command talks to the outside world, and runs on the outbound pool, never on the
// threads that serve the other commands.
enum class Mode : std::uint8_t { Sync, Async, Outbound };
// How the front end's binding hands back the outcome: as the {status, ...} envelope or as it is.
enum class Binding : std::uint8_t { Envelope, Raw };

struct CommandEntry {
  std::string_view name;
  CommandId id;
  Mode mode;
  Binding binding;
  std::string_view group;  // the subsystem whose handler does the work
  std::uint16_t first_arg;
  std::uint16_t arg_count;
};

// Every command, in table order (the position is the CommandId's value).
std::span<const CommandEntry> all_commands();
const CommandEntry& entry_of(CommandId id);
std::span<const ArgDecl> args_of(const CommandEntry& entry);

// The command named exactly `name` (byte for byte); allocates nothing.
const CommandEntry* find_command(std::string_view name);

}  // namespace corvanto::app
