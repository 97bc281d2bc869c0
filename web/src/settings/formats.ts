// The formats tab: the venue's date, time and amount formats in "locale", and cash rounding.
// Saving keeps every member of "locale" the tab does not edit (the hours tab's closures among them).
import { roundCash, type CashRounding } from '../format/money';
import type { LocaleDoc, LocaleDocInput } from '../generated/records';
import { type SettingEntry } from '../platform/settings';
import { isRecord } from '../order/catalog/catalog-walk';

export type Formats = {
  uiLanguage?: string;
  weekStart: 'mon' | 'sat' | 'sun';
  dateFormat: 'DD.MM.YYYY' | 'YYYY-MM-DD' | 'MM/DD/YYYY';
  timeFormat: '24h' | '12h';
};
export type AmountStyle = { currencyStyle: 'code' | 'symbol'; mark: string; symbolPosition: 'before' | 'after'; decimalSeparator: 'comma' | 'dot'; digitGrouping: boolean };

/** The tab's members of "locale" as the engine reads it; Monday, DD.MM.YYYY and 24h where none is stored. */
export function readFormats(locale: LocaleDoc | null): Formats {
  return {
    ...(locale?.uiLanguage ? { uiLanguage: locale.uiLanguage } : {}),
    weekStart: locale?.weekStart ?? 'mon',
    dateFormat: locale?.dateFormat ?? 'DD.MM.YYYY',
    timeFormat: locale?.timeFormat ?? '24h',
  };
}

/** On only when exactly true and with a whole step above 0, as the till rounds; without a step the
 * editor offers 5, switched off. */
export function readCashRounding(stored: unknown): CashRounding {
  const increment = isRecord(stored) ? stored.incrementMinor : undefined;
  const step = typeof increment === 'number' && Number.isInteger(increment) && increment > 0 ? increment : null;
  return { enabled: isRecord(stored) && stored.enabled === true && step !== null, incrementMinor: step ?? 5 };
}

/** The four bills the tab shows paid in cash, with what each becomes. */
export function cashDemo(digits: number, rounding: CashRounding): { bill: number; paid: number }[] {
  const n = 25 * 10 ** digits;
  const step = rounding.incrementMinor;
  let bills: number[];
  if (step <= 1) bills = [n, n + 1, n + 2, n + 3];
  else {
    const r = Math.floor(n / step) * step;
    const h = Math.floor(step / 2);
    bills = [...new Set([r + 1, r + h, r + h + 1, r + step - 1])].sort((a, b) => a - b);
  }
  return bills.map((bill) => ({ bill, paid: roundCash(bill, rounding) }));
}

/** The one write of a save: "locale" as read with the tab's members set, and the rounding. */
export function formatsEntries(localeRead: LocaleDoc | null, formats: Formats, style: AmountStyle, rounding: CashRounding): SettingEntry[] {
  const { uiLanguage: _language, ...kept } = localeRead ?? {};
  const mark = style.mark.trim();
  const locale: LocaleDocInput = {
    ...kept,
    ...(formats.uiLanguage ? { uiLanguage: formats.uiLanguage } : {}),
    weekStart: formats.weekStart,
    dateFormat: formats.dateFormat,
    timeFormat: formats.timeFormat,
    currency: { currencyStyle: style.currencyStyle, ...(mark ? { mark } : {}), symbolPosition: style.symbolPosition, decimalSeparator: style.decimalSeparator, digitGrouping: style.digitGrouping },
  };
  return [['locale', locale], ['payments.cashRounding', { enabled: rounding.enabled, incrementMinor: rounding.incrementMinor }]];
}
