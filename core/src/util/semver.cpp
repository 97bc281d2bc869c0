/*
 * Parses, orders and prints semantic versions. Parsing cuts the build metadata and then the
 * pre-release off the end before reading the three numbers; `text` joins the same pieces again in
 * reverse. Comparison walks numbers, pre-release and build in that order, and the first difference
 * decides.
 */
#include "util/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

#include <fmt/format.h>

namespace corvanto::util {

namespace {

// False for an empty text, which is how `number_part` refuses the middle of "1..2".
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::expected<std::uint64_t, std::string> number_part(std::string_view part, std::string_view what) {
  if (!all_digits(part)) return std::unexpected(fmt::format("the {} version is not a number", what));
  if (part.size() > 1 && part.front() == '0')
    return std::unexpected(fmt::format("the {} version has a leading zero", what));
  std::uint64_t value = 0;
  // The text is known to be all digits here, so what can still fail is a value above the 64-bit
  // maximum.
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size())
    return std::unexpected(fmt::format("the {} version is too large", what));
  return value;
}

std::expected<std::vector<std::string>, std::string> identifiers(std::string_view text, bool pre) {
  std::vector<std::string> out;
  const char* what = pre ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches a leading, doubled or trailing dot, and also a bare "-" or "+" with nothing after
    // it.
    if (id.empty()) return std::unexpected(fmt::format("an empty {} identifier", what));
    if (!identifier_chars(id)) return std::unexpected(fmt::format("a {} identifier holds a character other than 0-9, A-Z, a-z and -", what));
    // Only pre-release identifiers refuse leading zeros; "007" is accepted as build metadata.
    if (pre && all_digits(id) && id.size() > 1 && id.front() == '0')
      return std::unexpected("a numeric pre-release identifier has a leading zero");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Two identifiers of digits by value; digits below anything else; others by their bytes. The
// build rule also tells equal values apart by length, so that the order stays total.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b, bool by_length) {
  const bool da = all_digits(a), db = all_digits(b);
  if (da && db) {
    const auto strip = [](std::string_view s) {
      const auto first = s.find_first_not_of('0');
      return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    const auto va = strip(a), vb = strip(b);
    // With zeros stripped, the longer digit run is the larger number, and equal lengths compare
    // correctly as text. Nothing is converted to an integer, so identifiers of any length work:
    // "10" beats "9" by length.
    if (va.size() != vb.size()) return va.size() <=> vb.size();
    if (const auto c = va.compare(vb); c != 0) return c <=> 0;
    // As build metadata "007" orders above "7"; as pre-release identifiers the two would be equal.
    return by_length ? a.size() <=> b.size() : std::strong_ordering::equal;
  }
  if (da != db) return da ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   bool by_length) {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (const auto c = compare_identifier(a[i], b[i], by_length); c != 0) return c;
  // When one list is a prefix of the other, the shorter is lower: "alpha" comes before "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (const auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0)
    return c;
  // A pre-release orders below the release itself.
  if (pre.empty() != other.pre.empty())
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (const auto c = compare_lists(pre, other.pre, false); c != 0) return c;
  // Semantic Versioning leaves build metadata out of precedence, but here it breaks the tie, so
  // 1.0.0 orders below 1.0.0+1.
  return compare_lists(build, other.build, true);
}

std::string SemVer::text() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  // An empty list adds nothing, not even its lead character.
  const auto join = [&](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  join('-', pre);
  join('+', build);
  return out;
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected("empty string, expected a semver version");
  SemVer v;
  auto rest = text;
  // The plus must be cut first, because build metadata may contain a dash: in "1.0.0+a-b" the dash
  // would otherwise seem to start a pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(rest.substr(plus + 1), false);
    if (!build) return std::unexpected(build.error());
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  // Splits at the first dash only, so "1.0.0-x-y" has the single pre-release identifier "x-y".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::unexpected(pre.error());
    v.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  const auto d1 = rest.find('.');
  // A missing first dot carries over into `d2`, so the next test covers too few dots as well as a
  // third one.
  const auto d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d2 == std::string_view::npos || rest.find('.', d2 + 1) != std::string_view::npos)
    return std::unexpected(fmt::format("\"{}\" is not of the form major.minor.patch", text));
  const auto major = number_part(rest.substr(0, d1), "major");
  if (!major) return std::unexpected(major.error());
  const auto minor = number_part(rest.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return std::unexpected(minor.error());
  const auto patch = number_part(rest.substr(d2 + 1), "patch");
  if (!patch) return std::unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// Strips every leading lowercase v, so "vv1.2.0" gives "1.2.0". The result views the caller's text
// and is not checked to be a version.
std::string_view without_v(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

}  // namespace corvanto::util
