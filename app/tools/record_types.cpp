// Writes web/src/generated/records.ts: the TypeScript types of the records that commands take or
// answer, and of the engine's contract with the pages (each command kind's payload, each event
// type's payload, each settings document), from their descriptions and the engine's lists.
// Usage: corvanto_record_types OUT.ts
#include <fstream>
#include <iostream>
#include <string>

#include "fixed_sets.hpp"
#include "hardware/printing/ops.hpp"
#include "records/rejection.hpp"
#include "sign_in.hpp"
#include "record_lists.hpp"

namespace corvanto::tools {

namespace {

std::string grouped(const std::string& t) { return t.find(' ') == std::string::npos ? t : "(" + t + ")"; }

// A member's name as TypeScript takes it: quoted when it is no identifier ("brand-background").
std::string member_name(std::string_view key) {
  const bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9') &&
                     std::ranges::all_of(key, [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                              c == '$';
                     });
  return plain ? std::string(key) : "\"" + std::string(key) + "\"";
}

// A key the answer may lack: one written only when set or not default, and a defaulted one.
bool left_out_when_written(const TsMember& m) {
  return m.write != records::WriteForm::always || m.presence == records::Presence::defaulted;
}

}  // namespace

std::string RecordTypes::text() const {
  std::string out;
  for (const auto& [name, body] : declarations_) out += "export type " + name + " = " + body + ";\n";
  for (const auto& [name, body] : values_) out += "export const " + name + " = " + body + " as const;\n";
  return out;
}

std::string RecordTypes::type(const TsShape& shape, bool input) {
  using Kind = TsShape::Kind;
  switch (shape.kind) {
    case Kind::text:
      return "string";
    case Kind::boolean:
      return "boolean";
    case Kind::number:
      return "number";
    case Kind::unknown:
      return "unknown";
    case Kind::optional:
      return type(shape.element(), input) + " | null";
    case Kind::list:
      return grouped(type(shape.element(), input)) + "[]";
    case Kind::text_map:
      return "Record<string, " + type(shape.element(), input) + ">";
    case Kind::enumeration: {
      std::string out;
      for (auto name : shape.names) out += (out.empty() ? "\"" : " | \"") + std::string(name) + "\"";
      return out;
    }
    case Kind::record:
      return input ? input_name_of(shape) : declare(shape);
    case Kind::own:
      break;
  }
  return std::string(shape.name);
}

std::string RecordTypes::declare(const TsShape& record) {
  std::string name(record.name);
  if (declarations_.contains(name)) return name;
  declarations_[name] = "";  // a record may reach itself
  std::string body = "{";
  for (const auto& m : record.members())
    body += " " + member_name(m.key) + (left_out_when_written(m) ? "?: " : ": ") + type(m.type()) + ";";
  declarations_[name] = body + " }";
  return name;
}

void RecordTypes::declare_input(const TsShape& record) {
  const std::string name = std::string(record.name) + "Input";
  if (declarations_.contains(name)) return;
  declarations_[name] = "";  // an input may reach itself
  std::string body = "{";
  for (const auto& m : record.members())
    body += " " + member_name(m.key) + (m.presence == records::Presence::required ? ": " : "?: ") +
            type(m.type(), true) + ";";
  declarations_[name] = body + " }";
}

std::string RecordTypes::input_name_of(const TsShape& record) {
  declare(record);
  declare_input(record);
  return std::string(record.name) + "Input";
}

template <class Names>
std::string union_of(const Names& names) {
  std::string out;
  for (std::string_view name : names) out += (out.empty() ? "\"" : " | \"") + std::string(name) + "\"";
  return out;
}

std::string record_types() {
  RecordTypes types;
  RecordWalk walk{types};
  each_record(walk);
  declare_contract(types);

  // The failure every command may answer: a tagged union the codec does not describe.
  const std::string rejection = types.name_of<records::Rejection>();
  types.declare_as("CommandFailure",
                   "{ kind: \"rejected\"; rejection: " + rejection + " } | { kind: \"internal\"; message: string }");
  // The fixed sets and the bare answers named by a set of words, from their C++ name lists.
  types.declare_as("Permission", union_of(kPermissionIds));
  types.declare_as("KioskPower", union_of(records::shape_of<app::KioskPower>.names));
  types.declare_as("PinVerdict", union_of(records::shape_of<app::PinVerdict>.names));
  // The print commands' tagged values, which the codec does not describe.
  types.declare_as("Align", union_of(records::shape_of<app::printing::Align>.names));
  types.declare_as("QrEcc", union_of(records::shape_of<app::printing::QrEcc>.names));
  types.declare_as("PrintOp", app::printing::kPrintOpTs);
  types.declare_as("PrinterTarget", app::printing::kPrinterTargetTs);
  // The back office's changes and acknowledgements: tagged by "kind" beside their own keys.
  types.declare_as("PurchasingSyncChange",
                   "({ kind: \"supplier\" } & PurchasingSupplierChangeInput) | ({ kind: \"order\" } & "
                   "PurchasingOrderChangeInput) | ({ kind: \"request\" } & PurchasingRequestChangeInput)");
  types.declare_as("CustomerSyncChange",
                   "({ kind: \"record\" } & CustomerSyncRecordInput) | ({ kind: \"merged\" } & "
                   "CustomerSyncMergedInput) | ({ kind: \"erased\" } & CustomerSyncErasedInput)");
  types.declare_as("LoyaltySyncChange",
                   "({ kind: \"member\" } & LoyaltyMemberChangeInput) | ({ kind: \"entry\" } & LoyaltyEntryChangeInput)");
  types.declare_as("PurchasingAck",
                   "({ kind: \"request\" } & PurchasingRequestAckInput) | ({ kind: \"receipt\" } & "
                   "PurchasingReceiptAckInput)");
  return "// Generated by app/tools/record_types.cpp from the records' descriptions: edit those.\n" +
         types.text();
}

// Each record written twice, optionals once absent and once set, as TypeScript that must satisfy
// the declared types: an extra key or a missing one fails the compiler.
std::string record_samples(const std::string& records_module) {
  RecordTypes types;
  RecordWalk::Samples samples;
  RecordWalk walk{types, &samples};
  each_record(walk);
  return "import type { " + samples.names + " } from '" + records_module + "';\n" + samples.body;
}

}  // namespace corvanto::tools

int main(int argc, char** argv) {
  const bool samples = argc == 4 && std::string(argv[1]) == "--samples";
  if (argc != 2 && !samples) {
    std::cerr << "usage: corvanto_record_types OUT.ts | --samples RECORDS_MODULE OUT.ts\n";
    return 2;
  }
  const std::string text = samples ? corvanto::tools::record_samples(argv[2]) : corvanto::tools::record_types();
  if (samples) argv[1] = argv[3];
  std::ifstream existing(argv[1], std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
  if (old == text) return 0;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  return out ? 0 : 1;
}
