import { describe, expect, it } from 'vitest';

import { calendarLabels, loadDateLocale } from './calendar-locale';
import { dateLocaleCode } from './i18n';

describe('calendarLabels', () => {
  it("names days and months in the date library's standalone words when the engine lacks the language", async () => {
    // German's standalone abbreviation differs from the one used inside a date ("Mär" / "März"),
    // which shows which form was taken.
    const labels = calendarLabels('de', await loadDateLocale('de'), false);
    expect(labels.day('2024-03-05')).toBe('5 Mär 2024');
    expect(labels.dayMonth('2024-03-05')).toBe('5 Mär');
    expect(labels.range('2024-03-05', '2024-04-07')).toBe('5 Mär 2024 – 7 Apr 2024');
    expect(labels.range('2024-03-05', '2024-03-05')).toBe('5 Mär 2024');
    expect(labels.month('2024-03')).toBe('März 2024');
    expect(labels.shortMonth('2024-12')).toBe('Dez');
  });

  it('gives Swahili the English (United Kingdom) calendar, which starts the week on Monday', async () => {
    expect(dateLocaleCode('sw')).toBe('en-GB');
    const swahili = await loadDateLocale('sw');
    expect(swahili).toBe(await loadDateLocale('en'));
    expect(swahili.code).toBe('en-GB');
    expect(swahili.options?.weekStartsOn).toBe(1);
  });

  it("uses the engine's formatting when it knows the language, or while no library locale is loaded", async () => {
    const engine = (options: Intl.DateTimeFormatOptions, date: string) =>
      new Intl.DateTimeFormat('de', { ...options, timeZone: 'UTC' }).format(new Date(`${date}T12:00:00Z`));
    for (const labels of [calendarLabels('de', await loadDateLocale('de'), true), calendarLabels('de', undefined, false)]) {
      expect(labels.day('2024-03-05')).toBe(engine({ day: 'numeric', month: 'short', year: 'numeric' }, '2024-03-05'));
      expect(labels.month('2024-03')).toBe(engine({ month: 'long', year: 'numeric' }, '2024-03-01'));
      expect(labels.range('2024-03-05', '2024-03-05')).toBe(labels.day('2024-03-05'));
      expect(labels.range('2024-03-05', '2024-03-07')).not.toBe(labels.day('2024-03-05'));
    }
  });
});
