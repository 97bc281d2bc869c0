// The pages' side of the contract with the engine, in the record types the front end compiles
// against (web/src/generated/records.ts): every command kind of the dispatch list, every event
// type of the projection's list and every settings document has its type there, the one its C++
// record says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "config/check.hpp"
#include "config/documents.hpp"
#include "engine/command_kinds.hpp"
#include "projection/event_types.hpp"

namespace contract_types_test {

using namespace corvanto;

std::string records_ts() {
  const auto path =
      std::filesystem::path(CORVANTO_README).parent_path() / "web/src/generated/records.ts";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The members of `export type <name> = { "key": Type; ... };`, by key.
std::map<std::string, std::string> members_of(const std::string& text, const std::string& name) {
  std::map<std::string, std::string> members;
  const auto start = text.find("export type " + name + " = {\n");
  if (start == std::string::npos) return members;
  std::istringstream lines(text.substr(start, text.find("\n};", start) - start));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const auto colon = line.find("\": ");
    if (!line.starts_with("  \"") || colon == std::string::npos || !line.ends_with(";")) continue;
    members[line.substr(3, colon - 3)] = line.substr(colon + 3, line.size() - colon - 4);
  }
  return members;
}

template <class P>
std::string command_type() {
  if constexpr (std::is_same_v<P, engine::NotBuilt>) return "never";
  else if constexpr (std::is_same_v<P, engine::NoPayload>) return "Record<string, never>";
  else return std::string(records::shape_of<P>.name) + "Input";
}

template <class P>
std::string event_type() {
  if constexpr (std::is_same_v<P, projection::Unrecorded>) return "unknown";
  else return std::string(records::shape_of<P>.name);
}

TEST(ContractTypes, EveryCommandKindHasItsPayloadType) {
  const auto declared = members_of(records_ts(), "CommandPayloads");
  std::size_t rows = 0;
  engine::each_command_kind<engine::Walk::names>([&](const auto& row) {
    using P = typename std::remove_cvref_t<decltype(row)>::Payload;
    ++rows;
    const std::string kind(row.entry.kind);
    ASSERT_TRUE(declared.contains(kind)) << kind;
    EXPECT_EQ(declared.at(kind), command_type<P>()) << kind;
  });
  EXPECT_EQ(rows, engine::dispatch_table().size());
  EXPECT_EQ(declared.size(), rows) << "a kind the dispatch list no longer has";
}

TEST(ContractTypes, EveryEventTypeHasItsPayloadType) {
  const auto text = records_ts();
  const auto declared = members_of(text, "EventPayloads");
  std::size_t rows = 0;
  projection::each_event_type<projection::Walk::names>([&](const auto& row) {
    using P = typename std::remove_cvref_t<decltype(row)>::Payload;
    ++rows;
    const std::string type(row.type);
    ASSERT_TRUE(declared.contains(type)) << type;
    EXPECT_EQ(declared.at(type), event_type<P>()) << type;
  });
  EXPECT_EQ(declared.size(), rows) << "a type the event list no longer has";
  // A page narrows an event by its type.
  EXPECT_NE(text.find("export type Event = { [K in keyof EventPayloads]: Omit<StoredEvent, \"type\" "
                      "| \"payload\"> & { type: K; payload: EventPayloads[K] } }[keyof EventPayloads];"),
            std::string::npos);
}

// Each setting whose text the write path checks is a document of the list, each with its type;
// every plain value of the scalars' list has its type too, and no key is in both lists.
TEST(ContractTypes, EveryCheckedSettingHasItsDocumentType) {
  const auto text = records_ts();
  const auto declared = members_of(text, "Settings");
  std::set<std::string> listed;
  config::each_setting_document([&]<class V>(std::string_view key) { listed.emplace(key); });
  for (const auto key : config::checked_keys())
    EXPECT_TRUE(listed.contains(std::string(key))) << key << " is checked as a document but not listed";
  for (const auto& key : listed) {
    ASSERT_TRUE(declared.contains(key)) << key;
    EXPECT_FALSE(declared.at(key).empty()) << key;
  }
  EXPECT_EQ(declared.size(), listed.size());
  EXPECT_EQ(declared.at("payments.methods"), "PaymentMethodDefInput[]");
  EXPECT_EQ(declared.at("fiscal.path"), "string");
  EXPECT_EQ(declared.at("kiosk.hours"), "StoredKioskHoursInput[]");
  EXPECT_EQ(declared.at("kiosk.featured"), "string[]");

  const auto scalars = members_of(text, "SettingScalars");
  std::size_t scalar_rows = 0;
  config::each_setting_scalar([&]<class V>(std::string_view key) {
    ++scalar_rows;
    const std::string k(key);
    EXPECT_FALSE(listed.contains(k)) << k << " is both a document and a plain value";
    ASSERT_TRUE(scalars.contains(k)) << k;
    const std::string expected = std::is_same_v<V, bool> ? "boolean"
                                 : std::is_same_v<V, std::string> ? "string"
                                                                  : "number";
    EXPECT_EQ(scalars.at(k), expected) << k;
  });
  EXPECT_EQ(scalars.size(), scalar_rows);
}

}  // namespace contract_types_test
