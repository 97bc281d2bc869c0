// The delivery analytics read's answer for the screen bench (web/screens/bench-analytics.mjs),
// which hands its stand-in shell the engine's own answer over the rows it generates. Not a test.
//
//   bench_analytics_answer ORDERS.json ITEMS.json ASKED.json
//
// ORDERS and ITEMS hold the two reports' rows, ASKED the command's arguments (from, to, today,
// excluded, inputs). The rows are split as the command splits its one read: the range's by
// business date, and the declared campaigns' weeks. Prints the answer as the command's envelope
// text, and on the error stream the median time of five countings and of writing the rows as the
// two reports' text (what the engine wrote for the page before).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "queries/platform_analytics.hpp"
#include "records/codec.hpp"
#include "util/text_file.hpp"

namespace {

using namespace corvanto;
using Clock = std::chrono::steady_clock;

template <class T>
T read_file(const char* path) {
  const auto text = util::read_text_file(path);
  if (!text) throw std::runtime_error(text.error());
  auto value = records::read_text<T>(*text);
  if (!value) throw std::runtime_error(value.error().with_path());
  return std::move(*value);
}

template <class F>
double median_ms(F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ORDERS.json ITEMS.json ASKED.json\n", argv[0]);
    return 2;
  }
  const auto orders = read_file<std::vector<queries::PlatformOrderRow>>(argv[1]);
  const auto items = read_file<std::vector<queries::PlatformItemRow>>(argv[2]);
  const auto asked_json = records::Json::parse(*util::read_text_file(argv[3]));
  queries::AnalyticsAsked asked{asked_json.at("from"), asked_json.at("to"), asked_json.at("today"),
                                asked_json.at("excluded").get<std::vector<std::string>>(),
                                *records::read<queries::AnalyticsInputs>(asked_json.at("inputs"))};
  const auto from = queries::analytics_measured_from(asked);
  std::vector<queries::PlatformOrderRow> range, measured;
  for (const auto& r : orders) {
    if (r.business_date >= asked.from && r.business_date <= asked.to) range.push_back(r);
    if (from && r.business_date >= *from && r.business_date <= asked.today) measured.push_back(r);
  }
  queries::PlatformAnalyticsView answer;
  const double counting = median_ms([&] { answer = queries::platform_analytics(range, items, measured, asked); });
  std::size_t written = 0;
  const double reports = median_ms([&] { written = records::to_text(orders).size() + records::to_text(items).size(); });
  const std::string text = "{\"ok\":true,\"value\":" + records::to_text(answer) + "}";
  std::fprintf(stderr, "{\"countingMs\":%.1f,\"answerBytes\":%zu,\"reportsTextMs\":%.1f,\"reportsBytes\":%zu}\n", counting,
               text.size(), reports, written);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
