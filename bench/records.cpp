// Decoding a command from text into its records, against nlohmann::json::parse of the same text
// (the baseline). In the *VsNlohmann runs the figure "vs_plain" is the decode's processor time
// over the baseline's, run as many times beside it.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "records/command_of.hpp"
#include "records/records.hpp"
#include "bench_clock.hpp"

namespace {

namespace records = corvanto::records;

struct Modifier {
  std::string modifier_id;
  std::string name;
  std::int64_t price_minor = 0;
  std::int64_t qty_milli = 1000;
  bool operator==(const Modifier&) const = default;
};

constexpr auto describe(records::Tag<Modifier>) {
  using namespace records;
  return record<Modifier>("Modifier", refuse_unknown,
                          field("modifierId", &Modifier::modifier_id),
                          field("name", &Modifier::name),
                          field("priceMinor", &Modifier::price_minor),
                          field("qtyMilli", &Modifier::qty_milli).defaulted());
}

struct ItemAdd {
  std::string order_id;
  std::string item_id;
  std::string name;
  std::int64_t qty_milli = 0;
  std::int64_t unit_price_minor = 0;
  std::optional<std::int64_t> course;
  std::optional<std::int64_t> seat;
  std::optional<std::string> note;
  std::vector<Modifier> modifiers;
  std::optional<std::string> price_list_id;
  std::optional<records::Approval> approval;
  bool operator==(const ItemAdd&) const = default;
};

constexpr auto describe(records::Tag<ItemAdd>) {
  using namespace records;
  return record<ItemAdd>("ItemAddPayload", refuse_unknown,
                         field("orderId", &ItemAdd::order_id),
                         field("itemId", &ItemAdd::item_id),
                         field("name", &ItemAdd::name),
                         field("qtyMilli", &ItemAdd::qty_milli),
                         field("unitPriceMinor", &ItemAdd::unit_price_minor),
                         field("course", &ItemAdd::course).defaulted(),
                         field("seat", &ItemAdd::seat).defaulted(),
                         field("note", &ItemAdd::note).defaulted(),
                         field("modifiers", &ItemAdd::modifiers).defaulted(),
                         field("priceListId", &ItemAdd::price_list_id).defaulted(),
                         field("approval", &ItemAdd::approval).defaulted());
}

const std::string& item_add_text() {
  static const std::string text =
      R"({"commandId":"0190a1b2-7c3d-7e4f-8a9b-0c1d2e3f4a5b","type":"item.add",)"
      R"("deviceId":"0190a1b2-0000-7000-8000-000000000001",)"
      R"("staffId":"0190a1b2-1111-7111-8111-111111111111",)"
      R"("issuedAt":"2026-03-14T12:34:56.789Z",)"
      R"("payload":{"orderId":"0190a1b2-2222-7222-8222-222222222222",)"
      R"("itemId":"0190a1b2-3333-7333-8333-333333333333","name":"Margherita pizza",)"
      R"("qtyMilli":2000,"unitPriceMinor":1150,"course":2,"seat":3,)"
      R"("note":"no basil, extra crispy \u2014 table by the window",)"
      R"("modifiers":[{"modifierId":"0190a1b2-4444-7444-8444-444444444444",)"
      R"("name":"Extra mozzarella","priceMinor":150,"qtyMilli":1000},)"
      R"({"modifierId":"0190a1b2-5555-7555-8555-555555555555","name":"Gluten-free base",)"
      R"("priceMinor":300,"qtyMilli":1000}],"priceListId":"main"}})";
  return text;
}

void BaselineNlohmannParse(benchmark::State& state) {
  const std::string& text = item_add_text();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void CodecCommandAndPayload(benchmark::State& state) {
  const std::string& text = item_add_text();
  for (auto _ : state) {
    auto command = records::read_text<records::Command>(text);
    auto payload = records::read<ItemAdd>(std::move(command->payload));
    benchmark::DoNotOptimize(command);
    benchmark::DoNotOptimize(payload);
    if (!payload) state.SkipWithError("payload did not decode");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// What a handler pays in full: the command read, then the intake (both walks and decoding a
// copy of the payload).
void nlohmann_parse() {
  auto value = nlohmann::json::parse(item_add_text());
  benchmark::DoNotOptimize(value);
}

// The command and its payload through a JSON value, as records::Command holds it.
void CodecThroughValueVsNlohmann(benchmark::State& state) {
  corvanto::bench::against(
      state,
      [] {
        auto command = records::read_text<records::Command>(item_add_text());
        auto payload = records::read<ItemAdd>(std::move(command->payload));
        if (!payload) std::abort();
        benchmark::DoNotOptimize(payload);
      },
      nlohmann_parse);
}

// The same command read straight into its record.
void CodecCommandIntoRecord(benchmark::State& state) {
  const std::string& text = item_add_text();
  for (auto _ : state) {
    auto command = records::read_text<records::CommandOf<ItemAdd>>(text);
    benchmark::DoNotOptimize(command);
    if (!command) state.SkipWithError("command did not decode");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void CodecIntoRecordVsNlohmann(benchmark::State& state) {
  corvanto::bench::against(
      state,
      [] {
        auto command = records::read_text<records::CommandOf<ItemAdd>>(item_add_text());
        if (!command) std::abort();
        benchmark::DoNotOptimize(command);
      },
      nlohmann_parse);
}

void CodecCommandAndIntake(benchmark::State& state) {
  const std::string& text = item_add_text();
  for (auto _ : state) {
    auto command = records::read_text<records::Command>(text);
    auto payload = records::decode_payload<ItemAdd>(*command);
    benchmark::DoNotOptimize(command);
    benchmark::DoNotOptimize(payload);
    if (!payload) state.SkipWithError("payload did not decode");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void CodecParseValueOnly(benchmark::State& state) {
  const std::string& text = item_add_text();
  for (auto _ : state) {
    auto value = records::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void CodecWriteCommand(benchmark::State& state) {
  auto command = *records::read_text<records::Command>(item_add_text());
  for (auto _ : state) {
    auto text = records::to_text(command);
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BaselineNlohmannParse);
BENCHMARK(CodecCommandAndPayload);
BENCHMARK(CodecCommandIntoRecord);
BENCHMARK(CodecThroughValueVsNlohmann);
BENCHMARK(CodecIntoRecordVsNlohmann);
BENCHMARK(CodecCommandAndIntake);
BENCHMARK(CodecParseValueOnly);
BENCHMARK(CodecWriteCommand);

}  // namespace

BENCHMARK_MAIN();
