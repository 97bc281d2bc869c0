// The engine's contract with the pages: each command kind's payload, each event type's payload and
// each settings document, from the engine's lists.
#include "config/documents.hpp"
#include "config/modules.hpp"
#include "config/rows_page.hpp"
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

// One member of a constant: the key and a text, or null.
std::string member_value(std::string_view key, std::optional<std::string_view> text) {
  return "  \"" + std::string(key) + "\": " + (text ? "\"" + std::string(*text) + "\"" : std::string("null")) + ",\n";
}

// How a plain value's text is written and read: a switch "true" or "false", a number in decimal.
template <class V>
constexpr std::string_view scalar_kind() {
  if constexpr (std::is_same_v<V, bool>) return "switch";
  else if constexpr (std::is_arithmetic_v<V>) return "number";
  else return "text";
}

}  // namespace

std::string first_event_type() {
  std::string first;
  projection::each_event_type<projection::Walk::names>([&](const auto& row) {
    if (first.empty()) first = row.type;
  });
  return first;
}

void declare_contract(RecordTypes& types) {
  std::string commands, events, settings;
  engine::each_command_kind<engine::Walk::names>([&](const auto& row) {
    using P = typename std::remove_cvref_t<decltype(row)>::Payload;
    commands += member(row.entry.kind, command_payload<P>(types));
  });
  projection::each_event_type<projection::Walk::names>([&](const auto& row) {
    using P = typename std::remove_cvref_t<decltype(row)>::Payload;
    events += member(row.type, event_payload<P>(types));
  });
  // Every key the page may read or write, with its type and how its stored text is written: a
  // document as JSON, a plain value as it is.
  std::string read, kinds;
  config::each_setting_document([&]<class V>(std::string_view key) {
    settings += member(key, setting_document<V>(types));
    read += "  \"" + std::string(key) + "\"?: " + read_document<V>(types) + " | null;\n";
    kinds += member_value(key, "document");
  });
  types.declare_as("CommandPayloads", "{\n" + commands + "}");
  types.declare_as("EventPayloads", "{\n" + events + "}");
  std::string scalars;
  config::each_setting_scalar([&]<class V>(std::string_view key) {
    scalars += member(key, types.form_of<V>());
    read += "  \"" + std::string(key) + "\"?: " + types.form_of<V>() + " | null;\n";
    kinds += member_value(key, scalar_kind<V>());
  });
  // The families, whose keys carry the listing they are about: a type of their own, so that the
  // listed keys' types keep no index signature.
  std::string families, family_kinds;
  config::each_page_setting_family([&]<class V>(std::string_view family) {
    families += "  [key: `" + std::string(family) + "${string}`]: " + types.form_of<V>() + ";\n";
    family_kinds += member_value(family, std::is_same_v<V, records::Json> ? std::string_view("document") : scalar_kind<V>());
  });
  types.declare_as("SettingFamilyValues", "{\n" + families + "}");
  types.declare_as("Settings", "{\n" + settings + "}");
  types.declare_as("SettingScalars", "{\n" + scalars + "}");
  types.declare_as("SettingsRead", "{\n" + read + "}");
  types.declare_value("SettingKinds", "{\n" + kinds + "}");
  types.declare_value("SettingFamilies", "{\n" + family_kinds + "}");
  // Each module's id with the switch that turns it on (null: none of its own), in the modules
  // tab's order, from the table the modules tab's guard and the usage report read.
  std::string module_switches;
  for (const auto& module : config::modules())
    module_switches +=
        member_value(module.id, module.switch_key.empty() ? std::nullopt : std::optional(module.switch_key));
  types.declare_value("ModuleSwitches", "{\n" + module_switches + "}");
  const std::string stored = types.declarations().at(types.name_of<records::Event>());
  types.declare_as(std::string(kStoredEvent), stored);
  types.declare_as("Event", "{ [K in keyof EventPayloads]: Omit<" + std::string(kStoredEvent) +
                                ", \"type\" | \"payload\"> & { type: K; payload: EventPayloads[K] } }[keyof EventPayloads]");
}

}  // namespace corvanto::tools
