// The formats tab: the venue's date, time and amount formats in "locale", and cash rounding.
// Saving keeps every member of "locale" the tab does not edit (the hours tab's closures among them).
import { roundCash, type CashRounding } from '../format/money';
import { settingEntry } from '../platform/settings';
import { isRecord } from './catalog-walk';

export type Formats = {
  uiLanguage?: string;
  weekStart: 'mon' | 'sat' | 'sun';
  dateFormat: 'DD.MM.YYYY' | 'YYYY-MM-DD' | 'MM/DD/YYYY';
  timeFormat: '24h' | '12h';
};
export type AmountStyle = { currencyStyle: 'code' | 'symbol'; mark: string; symbolPosition: 'before' | 'after'; decimalSeparator: 'comma' | 'dot'; digitGrouping: boolean };

function oneOf<T extends string>(choices: readonly T[], value: unknown, fallback: T): T {
  return choices.find((choice) => choice === value) ?? fallback;
}

export function readFormats(locale: unknown): Formats {
  const doc = isRecord(locale) ? locale : {};
  return {
    ...(typeof doc.uiLanguage === 'string' && doc.uiLanguage !== '' ? { uiLanguage: doc.uiLanguage } : {}),
    weekStart: oneOf(['mon', 'sat', 'sun'] as const, doc.weekStart, 'mon'),
    dateFormat: oneOf(['DD.MM.YYYY', 'YYYY-MM-DD', 'MM/DD/YYYY'] as const, doc.dateFormat, 'DD.MM.YYYY'),
    timeFormat: oneOf(['24h', '12h'] as const, doc.timeFormat, '24h'),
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
export function formatsEntries(localeRead: unknown, formats: Formats, style: AmountStyle, rounding: CashRounding): [string, string][] {
  const doc: Record<string, unknown> = isRecord(localeRead) ? { ...localeRead } : {};
  doc.weekStart = formats.weekStart;
  doc.dateFormat = formats.dateFormat;
  doc.timeFormat = formats.timeFormat;
  if (formats.uiLanguage) doc.uiLanguage = formats.uiLanguage;
  else delete doc.uiLanguage;
  const mark = style.mark.trim();
  doc.currency = { currencyStyle: style.currencyStyle, ...(mark ? { mark } : {}), symbolPosition: style.symbolPosition, decimalSeparator: style.decimalSeparator, digitGrouping: style.digitGrouping };
  return [
    ['locale', JSON.stringify(doc)],
    settingEntry('payments.cashRounding', { enabled: rounding.enabled, incrementMinor: rounding.incrementMinor }),
  ];
}
