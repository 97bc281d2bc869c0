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
  engine::each_command_kind([&](const auto& row) {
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
  projection::each_event_type([&](const auto& row) {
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

// Each setting whose text the write path checks is a document of the list, or one of the kiosk
// and service lists the kiosk reader walks by hand (their values are lists of words and times,
// not records), or the floor's tables, of which the write path checks only each member's name, or
// the fiscal device, of which it checks only that it holds no operator password.
TEST(ContractTypes, EveryCheckedSettingHasItsDocumentType) {
  const std::set<std::string> read_by_hand = {
      "service.manualOrderTypes", "kiosk.orderTypes",  "kiosk.hidden",      "kiosk.featured",
      "kiosk.suggestions",        "kiosk.collections", "kiosk.hours",       "kiosk.attractText",
      "kiosk.idleWarning",        "kiosk.displayScale", "kiosk.screensaver", "tables",
      "fiscal.device"};
  const auto declared = members_of(records_ts(), "Settings");
  std::set<std::string> listed;
  config::each_setting_document([&]<class V>(std::string_view key) { listed.emplace(key); });
  for (const auto key : config::checked_keys()) {
    const std::string k(key);
    if (read_by_hand.contains(k)) continue;
    EXPECT_TRUE(listed.contains(k)) << k << " is checked as a document but not listed";
  }
  for (const auto& key : listed) {
    ASSERT_TRUE(declared.contains(key)) << key;
    EXPECT_FALSE(declared.at(key).empty()) << key;
  }
  EXPECT_EQ(declared.size(), listed.size());
  EXPECT_EQ(declared.at("payments.methods"), "PaymentMethodDefInput[]");
  EXPECT_EQ(declared.at("fiscal.path"), "string");
}

}  // namespace contract_types_test
