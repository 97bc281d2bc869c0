// The engine's contract with the pages: each command kind's payload, each event type's payload and
// each settings document, from the engine's lists.
#include "config/documents.hpp"
#include "config/modules.hpp"
#include "engine/command_kinds.hpp"
#include "projection/event_types.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {
namespace {

// What a page sends as the payload of a kind.
template <class P>
std::string command_payload(RecordTypes& types) {
  if constexpr (std::is_same_v<P, engine::NotBuilt>) {
    return "never";  // refused whatever it carries
  } else if constexpr (std::is_same_v<P, engine::NoPayload>) {
    return "Record<string, never>";
  } else {
    return types.input_name_of<P>();
  }
}

// What a page reads as the payload of an event type.
template <class P>
std::string event_payload(RecordTypes& types) {
  if constexpr (std::is_same_v<P, projection::Unrecorded>) {
    return "unknown";
  } else {
    return types.name_of<P>();
  }
}

// A stored settings document as a page reads it: keys its reader may miss are optional.
template <class V>
std::string setting_document(RecordTypes& types) {
  if constexpr (is_vector<V>::value) {
    if constexpr (records::DescribedRecord<typename V::value_type>)
      return types.input_name_of<typename V::value_type>() + "[]";
    else
      return types.form_of<V>();
  } else if constexpr (records::DescribedRecord<V>) {
    return types.input_name_of<V>();
  } else {
    return types.form_of<V>();
  }
}

// The same document as the engine's reader answers it: the record written out, defaults filled in.
template <class V>
std::string read_document(RecordTypes& types) {
  if constexpr (is_vector<V>::value) {
    if constexpr (records::DescribedRecord<typename V::value_type>)
      return types.name_of<typename V::value_type>() + "[]";
    else
      return types.form_of<V>();
  } else if constexpr (records::DescribedRecord<V>) {
    return types.name_of<V>();
  } else {
    return types.form_of<V>();
  }
}

std::string member(std::string_view key, const std::string& type) {
  return "  \"" + std::string(key) + "\": " + type + ";\n";
}

}  // namespace

void declare_contract(RecordTypes& types) {
  std::string commands, events, settings;
  engine::each_command_kind([&](const auto& row) {
    using P = typename std::remove_cvref_t<decltype(row)>::Payload;
    commands += member(row.entry.kind, command_payload<P>(types));
  });
  projection::each_event_type([&](const auto& row) {
    using P = typename std::remove_cvref_t<decltype(row)>::Payload;
    events += member(row.type, event_payload<P>(types));
  });
  std::string read;
  config::each_setting_document([&]<class V>(std::string_view key) {
    settings += member(key, setting_document<V>(types));
    read += "  \"" + std::string(key) + "\"?: " + read_document<V>(types) + " | null;\n";
  });
  types.declare_as("CommandPayloads", "{\n" + commands + "}");
  types.declare_as("EventPayloads", "{\n" + events + "}");
  std::string scalars;
  config::each_setting_scalar([&]<class V>(std::string_view key) {
    scalars += member(key, types.form_of<V>());
    read += "  \"" + std::string(key) + "\"?: " + types.form_of<V>() + " | null;\n";
  });
  types.declare_as("Settings", "{\n" + settings + "}");
  types.declare_as("SettingScalars", "{\n" + scalars + "}");
  types.declare_as("SettingsRead", "{\n" + read + "}");
  // Each module's id with the switch that turns it on (null: none of its own), from the table the
  // modules tab's guard and the usage report read.
  std::string module_switches;
  for (const auto& module : config::modules())
    module_switches +=
        member(module.id, module.switch_key.empty() ? std::string("null") : "\"" + std::string(module.switch_key) + "\"");
  types.declare_as("ModuleSwitches", "{\n" + module_switches + "}");
  const std::string stored = types.declarations().at(types.name_of<records::Event>());
  types.declare_as(std::string(kStoredEvent), stored);
  types.declare_as("Event", "{ [K in keyof EventPayloads]: Omit<" + std::string(kStoredEvent) +
                                ", \"type\" | \"payload\"> & { type: K; payload: EventPayloads[K] } }[keyof EventPayloads]");
}

}  // namespace corvanto::tools
