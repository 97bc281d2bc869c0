#include "config/check.hpp"
#include "config/rows.hpp"

#include <algorithm>

#include "config/documents.hpp"
#include "config/money.hpp"

namespace corvanto::config {
namespace {

// The check of the document under `key`; none for any other key.
Verdict (*check_of(std::string_view key))(std::string_view) {
  Verdict (*check)(std::string_view) = nullptr;
  each_document([&]<class V, class R>(const Document<V, R>& document) {
    if (document.key() == key) check = document.check;
  });
  return check;
}

}  // namespace

std::expected<void, std::string> reads_whole(std::string_view key, std::string_view text) {
  auto check = check_of(key);
  if (!check) return {};
  return check(text);
}

std::expected<void, std::string> check_document(std::string_view key, std::string_view text) {
  if (auto whole = reads_whole(key, text); !whole) return whole;
  // An enabled rounding needs its step: the reader rounds nothing without one, and a screen that
  // guessed a step would show a rounding the till does not apply. A stored one is still read.
  if (key == row::payments_cash_rounding.key)
    if (auto rounding = parse_cash_rounding(text); rounding->enabled && rounding->increment_minor <= 0)
      return std::unexpected(std::string("cash rounding needs an increment"));
  return {};
}

std::vector<std::string_view> checked_keys() {
  std::vector<std::string_view> keys;
  each_document([&]<class V, class R>(const Document<V, R>& document) {
    if (document.check) keys.push_back(document.key());
  });
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace corvanto::config
