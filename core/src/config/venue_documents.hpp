#pragma once
// The venue's own documents that only the settings screens and the pages use: how dates, times
// and amounts are written ("locale", with the days the venue closes) and the week's opening hours
// ("openingHours"). The engine keeps no rule of its own about them; each is read leniently, so a
// member of the wrong form costs only that member, and the pages read them from here rather than
// parsing the stored text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/faults.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

enum class WeekStart : std::uint8_t { mon, sat, sun };
constexpr auto describe(records::Tag<WeekStart>) { return records::variants<WeekStart>("mon", "sat", "sun"); }

enum class DateFormat : std::uint8_t { day_month_year, year_month_day, month_day_year };
constexpr auto describe(records::Tag<DateFormat>) {
  return records::variants<DateFormat>("DD.MM.YYYY", "YYYY-MM-DD", "MM/DD/YYYY");
}

enum class TimeFormat : std::uint8_t { h24, h12 };
constexpr auto describe(records::Tag<TimeFormat>) { return records::variants<TimeFormat>("24h", "12h"); }

enum class CurrencyStyle : std::uint8_t { symbol, code };
constexpr auto describe(records::Tag<CurrencyStyle>) {
  return records::variants<CurrencyStyle>("symbol", "code");
}

enum class SymbolPosition : std::uint8_t { before, after };
constexpr auto describe(records::Tag<SymbolPosition>) {
  return records::variants<SymbolPosition>("before", "after");
}

enum class DecimalSeparator : std::uint8_t { dot, comma };
constexpr auto describe(records::Tag<DecimalSeparator>) {
  return records::variants<DecimalSeparator>("dot", "comma");
}

// How amounts are written: the "currency" member of "locale". A member not stored stays absent,
// so the currency's own convention applies.
struct AmountStyleDoc {
  std::optional<CurrencyStyle> currency_style;
  std::optional<std::string> mark;
  std::optional<SymbolPosition> symbol_position;
  std::optional<DecimalSeparator> decimal_separator;
  std::optional<bool> digit_grouping;
};
constexpr auto describe(records::Tag<AmountStyleDoc>) {
  using namespace records;
  using T = AmountStyleDoc;
  return record<T>("AmountStyleDoc", skip_unknown, field("currencyStyle", &T::currency_style).omit_none(),
                   field("mark", &T::mark).omit_none(), field("symbolPosition", &T::symbol_position).omit_none(),
                   field("decimalSeparator", &T::decimal_separator).omit_none(),
                   field("digitGrouping", &T::digit_grouping).omit_none());
}

// A day the venue marks (a public holiday, a closure): `closed` only when it does not open.
struct HolidayDoc {
  std::string date;  // "YYYY-MM-DD", a real calendar day
  std::string name;
  std::optional<bool> closed;
  bool operator==(const HolidayDoc&) const = default;
};
constexpr auto describe(records::Tag<HolidayDoc>) {
  using namespace records;
  return record<HolidayDoc>("HolidayDoc", skip_unknown, field("date", &HolidayDoc::date),
                            field("name", &HolidayDoc::name).defaulted(),
                            field("closed", &HolidayDoc::closed).omit_none());
}

// "locale": each member kept when it reads, absent otherwise; the holidays one per date (the
// last stored wins), by date.
struct LocaleDoc {
  std::optional<std::string> ui_language;
  std::optional<WeekStart> week_start;
  std::optional<DateFormat> date_format;
  std::optional<TimeFormat> time_format;
  std::optional<AmountStyleDoc> currency;
  std::optional<std::string> holiday_country;  // trimmed, upper case
  std::vector<HolidayDoc> holidays;
};
constexpr auto describe(records::Tag<LocaleDoc>) {
  using namespace records;
  using T = LocaleDoc;
  return record<T>("LocaleDoc", skip_unknown, field("uiLanguage", &T::ui_language).omit_none(),
                   field("weekStart", &T::week_start).omit_none(),
                   field("dateFormat", &T::date_format).omit_none(),
                   field("timeFormat", &T::time_format).omit_none(), field("currency", &T::currency).omit_none(),
                   field("holidayCountry", &T::holiday_country).omit_none(),
                   field("holidays", &T::holidays).defaulted().omit_default());
}

// One range of the week: `day` 0 (Monday) to 6, times "HH:MM"; a close before the open runs past
// midnight.
struct OpeningRangeDoc {
  std::int64_t day = 0;
  std::string open, close;
};
constexpr auto describe(records::Tag<OpeningRangeDoc>) {
  using namespace records;
  return record<OpeningRangeDoc>("OpeningRangeDoc", skip_unknown, field("day", &OpeningRangeDoc::day),
                                 field("open", &OpeningRangeDoc::open),
                                 field("close", &OpeningRangeDoc::close));
}

// The rate a currency change converted the stored amounts at: old units times numerator over
// denominator.
struct CurrencyRateDoc {
  std::int64_t numerator = 0, denominator = 0;
};
constexpr auto describe(records::Tag<CurrencyRateDoc>) {
  using namespace records;
  return record<CurrencyRateDoc>("CurrencyRateDoc", skip_unknown, field("numerator", &CurrencyRateDoc::numerator),
                                 field("denominator", &CurrencyRateDoc::denominator));
}

// One change of the venue's currency, as the settings recorded it; a rate only when the amounts
// were converted.
struct CurrencyChangeDoc {
  std::string at, from_currency, to_currency;
  std::int64_t from_digits = 0, to_digits = 0;
  std::optional<CurrencyRateDoc> rate;
};
constexpr auto describe(records::Tag<CurrencyChangeDoc>) {
  using namespace records;
  using T = CurrencyChangeDoc;
  return record<T>("CurrencyChangeDoc", skip_unknown, field("at", &T::at), field("fromCurrency", &T::from_currency),
                   field("toCurrency", &T::to_currency), field("fromDigits", &T::from_digits),
                   field("toDigits", &T::to_digits), field("rate", &T::rate).omit_none());
}

// "venue.currencyChanges": the venue's currency changes, oldest first; a change that does not
// read is left out, the others kept.
struct CurrencyChangesDoc {
  std::vector<CurrencyChangeDoc> changes;
};
constexpr auto describe(records::Tag<CurrencyChangesDoc>) {
  using namespace records;
  return record<CurrencyChangesDoc>("CurrencyChangesDoc", skip_unknown,
                                    field("changes", &CurrencyChangesDoc::changes).defaulted());
}

// "documents.reports": what the register's X and Z reports print beside their figures. Blank
// texts are left out; the note lines are 0 to 3.
struct RegisterReportsDoc {
  std::optional<std::string> locale, legal_entity_line;
  std::vector<std::string> signature_labels;
  std::int64_t note_lines = 0;
};
constexpr auto describe(records::Tag<RegisterReportsDoc>) {
  using namespace records;
  using T = RegisterReportsDoc;
  return record<T>("RegisterReportsDoc", skip_unknown, field("locale", &T::locale).omit_none(),
                   field("legalEntityLine", &T::legal_entity_line).omit_none(),
                   field("signatureLabels", &T::signature_labels).defaulted(),
                   field("noteLines", &T::note_lines).defaulted());
}

// The stored texts as read; nothing when the text holds no document of that form. `faults`
// hears of each member or element left out.
std::optional<LocaleDoc> read_locale(std::string_view text, Faults* faults = nullptr);
std::optional<std::vector<OpeningRangeDoc>> read_opening_hours(std::string_view text, Faults* faults = nullptr);
std::optional<CurrencyChangesDoc> read_currency_changes(std::string_view text, Faults* faults = nullptr);
std::optional<RegisterReportsDoc> read_register_reports(std::string_view text);

}  // namespace corvanto::config
