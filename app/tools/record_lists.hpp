#pragma once
// The records commands take or answer, listed by domain, one translation unit each (record_*.cpp):
// walking every record's types and codec in one unit kept one compiler busy for minutes and
// gigabytes. Each unit includes the headers of its own records only; the TypeScript forms of the
// types with a codec of their own are here, seen by every unit.
#include "permissions/permission.hpp"
#include "records/platform.hpp"
#include "records/reference.hpp"
#include "records/stamped.hpp"
#include "record_types.hpp"

namespace corvanto::tools {

// Types with a codec of their own, by their TypeScript form.
template <>
struct TsForm<records::ConfigPair> {
  static constexpr std::string_view type = "[string, string]";
};
template <>
struct TsForm<Permission> {
  static constexpr std::string_view type = "Permission";
};

// A stock component is written in its current form (older events may carry whole units as "per").
template <>
struct TsForm<records::StampedStockComponent> {
  static constexpr std::string_view type = "{ unit: string; perMilli: number }";
};

// A platform order's promotions: absent, null (the platform cannot say) or the list.
template <>
struct TsForm<records::ExternalPromotions> {
  static constexpr std::string_view type = "ExternalOrderPromotion[] | null";
};

// The stored event's record is declared as StoredEvent; Event is the union of the listed types,
// each with its own payload, so that testing `type` narrows `payload`.
constexpr std::string_view kStoredEvent = "StoredEvent";

// What the tool does with each listed record: declares its types, or (with `samples`) writes it
// twice, optionals once absent and once set, as TypeScript that must satisfy the declared types.
struct RecordWalk {
  struct Samples {
    std::string names;
    std::string body;
    int n = 0;
  };
  RecordTypes& types;
  Samples* samples = nullptr;

  // Each record handed with whether it is an argument.
  template <records::DescribedRecord T>
  void record(bool argument) {
    if (!samples) {
      types.add<T>(argument);
      return;
    }
    std::string name = types.name_of<T>();
    if constexpr (std::is_same_v<T, records::Event>) name = kStoredEvent;
    samples->names += (samples->names.empty() ? "" : ", ") + name;
    for (bool set : {false, true}) {
      T value{};
      fill(value, set);
      samples->body += "export const sample" + std::to_string(samples->n++) + " = " + records::to_text(value) +
                       " satisfies " + name + ";\n";
    }
  }
};

void devices_records(RecordWalk& walk);
void outbound_records(RecordWalk& walk);
void network_records(RecordWalk& walk);
void guests_records(RecordWalk& walk);
void orders_records(RecordWalk& walk);
void reports_records(RecordWalk& walk);
void stock_records(RecordWalk& walk);

// Every domain's records, in the order they are listed.
inline void each_record(RecordWalk& walk) {
  devices_records(walk);
  outbound_records(walk);
  network_records(walk);
  guests_records(walk);
  orders_records(walk);
  reports_records(walk);
  stock_records(walk);
}

// The engine's contract with the pages: each command kind's, event type's and settings document's payload.
void declare_contract(RecordTypes& types);

}  // namespace corvanto::tools
