#include "config/venue_documents.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "config/pricing.hpp"
#include "config/text.hpp"
#include "records/json_text.hpp"
#include "util/calendar_date.hpp"

namespace corvanto::config {
namespace {

using records::Json;

// A member as one of an enumeration's wire texts; absent when missing, noted when of another form.
template <class E>
std::optional<E> venue_choice(const Json& from, const char* name, Faults* faults) {
  auto it = from.find(name);
  if (it == from.end()) return std::nullopt;
  std::optional<E> choice;
  if (it->is_string()) choice = records::from_wire<E>(it->get_ref<const std::string&>());
  if (!choice) note(faults, "{} is not one of the offered choices", name);
  return choice;
}

// A member's text; absent when missing, blank or not a text (the last noted).
std::optional<std::string> venue_text(const Json& from, const char* name, Faults* faults) {
  auto it = from.find(name);
  if (it == from.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    note(faults, "{} is not a text", name);
    return std::nullopt;
  }
  auto text = std::string(trim(it->get_ref<const std::string&>()));
  if (text.empty()) return std::nullopt;
  return text;
}

bool calendar_day(std::string_view text) { return util::parse_calendar_date(text).has_value(); }

AmountStyleDoc amount_style(const Json& from, Faults* faults) {
  AmountStyleDoc style;
  style.currency_style = venue_choice<CurrencyStyle>(from, "currencyStyle", faults);
  style.mark = venue_text(from, "mark", faults);
  style.symbol_position = venue_choice<SymbolPosition>(from, "symbolPosition", faults);
  style.decimal_separator = venue_choice<DecimalSeparator>(from, "decimalSeparator", faults);
  if (auto grouping = from.find("digitGrouping"); grouping != from.end()) {
    if (grouping->is_boolean()) style.digit_grouping = grouping->get<bool>();
    else note(faults, "digitGrouping is not true or false");
  }
  return style;
}

}  // namespace

std::optional<LocaleDoc> read_locale(std::string_view text, Faults* faults) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) {
    note(faults, "the locale is not a JSON object");
    return std::nullopt;
  }
  const Json& doc = *parsed;
  LocaleDoc locale;
  locale.ui_language = venue_text(doc, "uiLanguage", faults);
  locale.week_start = venue_choice<WeekStart>(doc, "weekStart", faults);
  locale.date_format = venue_choice<DateFormat>(doc, "dateFormat", faults);
  locale.time_format = venue_choice<TimeFormat>(doc, "timeFormat", faults);
  if (auto currency = doc.find("currency"); currency != doc.end()) {
    if (currency->is_object()) locale.currency = amount_style(*currency, faults);
    else note(faults, "currency is not an object");
  }
  if (auto country = venue_text(doc, "holidayCountry", faults)) {
    std::transform(country->begin(), country->end(), country->begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    locale.holiday_country = std::move(country);
  }
  std::map<std::string, HolidayDoc> by_date;
  if (auto holidays = doc.find("holidays"); holidays != doc.end() && holidays->is_array()) {
    for (const auto& entry : *holidays) {
      auto date = entry.is_object() ? entry.find("date") : entry.end();
      if (!entry.is_object() || date == entry.end() || !date->is_string() ||
          !calendar_day(date->get_ref<const std::string&>())) {
        note(faults, "a holiday has no calendar date (YYYY-MM-DD)");
        continue;
      }
      HolidayDoc day{date->get<std::string>(), "", std::nullopt};
      if (auto name = entry.find("name"); name != entry.end() && name->is_string()) day.name = name->get<std::string>();
      if (auto closed = entry.find("closed"); closed != entry.end() && closed->is_boolean() && closed->get<bool>())
        day.closed = true;
      by_date[day.date] = std::move(day);
    }
  } else if (holidays != doc.end()) {
    note(faults, "holidays is not a list");
  }
  for (auto& [date, day] : by_date) locale.holidays.push_back(std::move(day));
  return locale;
}

std::optional<std::vector<OpeningRangeDoc>> read_opening_hours(std::string_view text, Faults* faults) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_array()) {
    note(faults, "opening hours are not a list");
    return std::nullopt;
  }
  std::vector<OpeningRangeDoc> week;
  for (const auto& range : *parsed) {
    const auto member = [&](const char* name) { return range.is_object() ? range.find(name) : range.end(); };
    auto day = member("day"), open = member("open"), close = member("close");
    if (!range.is_object() || day == range.end() || !day->is_number_integer() || day->get<std::int64_t>() < 0 ||
        day->get<std::int64_t>() > 6) {
      note(faults, "an opening range names a day that is not a weekday");
      continue;
    }
    if (open == range.end() || close == range.end() || !open->is_string() || !close->is_string() ||
        !minute_of_day(open->get_ref<const std::string&>()) || !minute_of_day(close->get_ref<const std::string&>())) {
      note(faults, "opening hours need times as HH:MM");
      continue;
    }
    if (*open == *close) {
      note(faults, "a day cannot open and close at the same minute");
      continue;
    }
    week.push_back({day->get<std::int64_t>(), open->get<std::string>(), close->get<std::string>()});
  }
  return week;
}

std::optional<CurrencyChangesDoc> read_currency_changes(std::string_view text, Faults* faults) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) {
    note(faults, "the currency changes are not a JSON object");
    return std::nullopt;
  }
  CurrencyChangesDoc doc;
  auto changes = parsed->find("changes");
  if (changes == parsed->end()) return doc;
  if (!changes->is_array()) {
    note(faults, "changes is not a list");
    return doc;
  }
  for (const auto& change : *changes) {
    if (auto read = records::read<CurrencyChangeDoc>(change)) doc.changes.push_back(std::move(*read));
    else note(faults, "a currency change does not read: {}", read.error().text());
  }
  return doc;
}

std::optional<RegisterReportsDoc> read_register_reports(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  RegisterReportsDoc reports;
  reports.locale = venue_text(*parsed, "locale", nullptr);
  reports.legal_entity_line = venue_text(*parsed, "legalEntityLine", nullptr);
  if (auto labels = parsed->find("signatureLabels"); labels != parsed->end() && labels->is_array())
    for (const auto& label : *labels)
      if (label.is_string() && !trim(label.get_ref<const std::string&>()).empty())
        reports.signature_labels.push_back(label.get<std::string>());
  if (auto lines = parsed->find("noteLines"); lines != parsed->end() && lines->is_number_integer())
    reports.note_lines = std::clamp<std::int64_t>(lines->get<std::int64_t>(), 0, 3);
  return reports;
}

}  // namespace corvanto::config
