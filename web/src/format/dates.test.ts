import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import {
  formatBusinessDate,
  formatDateOnly,
  formatDateTime,
  formatTimeOnly,
  venueLocale,
  refreshDateSettings,
  relativeDay,
  setDeviceDateChoice,
  setVenueFormats,
  upcomingHolidays,
  venueDateOf,
  venueFormats,
  weekdayOrder,
} from './dates';

afterEach(() => {
  setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h' });
  setDeviceDateChoice('venue', 'venue');
  setTransport(undefined);
});

describe('business dates', () => {
  it.each<[string, 'DD.MM.YYYY' | 'YYYY-MM-DD' | 'MM/DD/YYYY', 'venue' | 'DD.MM.YYYY', string]>([
    ['venue default', 'DD.MM.YYYY', 'venue', '07.03.2025'],
    ['venue US', 'MM/DD/YYYY', 'venue', '03/07/2025'],
    ['venue ISO', 'YYYY-MM-DD', 'venue', '2025-03-07'],
    ["the device's choice wins", 'YYYY-MM-DD', 'DD.MM.YYYY', '07.03.2025'],
  ])('%s', (_, venueFormat, deviceFormat, text) => {
    setVenueFormats({ dateFormat: venueFormat, timeFormat: '24h' });
    setDeviceDateChoice(deviceFormat, 'venue');
    expect(formatBusinessDate('2025-03-07')).toBe(text);
  });

  it('leaves text of another shape unchanged', () => {
    expect(formatBusinessDate('March 7')).toBe('March 7');
  });
});

describe('instants in the venue zone', () => {
  it('reads wall-clock parts in the venue zone', () => {
    setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h', timeZone: 'Asia/Tbilisi' });
    expect(venueDateOf('2025-01-01T22:30:00Z')).toBe('2025-01-02');
    expect(formatTimeOnly('2025-01-01T22:30:00Z')).toBe('02:30');
    // The date beside the time is the venue's day too.
    expect(formatDateOnly('2025-01-01T22:30:00Z')).toBe('02.01.2025');
    expect(formatDateTime('2025-01-01T22:30:00Z')).toBe('02.01.2025 02:30');
  });

  it('falls back to the device clock for an unknown zone', () => {
    setVenueFormats({ dateFormat: 'YYYY-MM-DD', timeFormat: '24h', timeZone: 'Mars/Olympus' });
    const instant = new Date(2025, 0, 1, 9, 5);
    expect(formatDateTime(instant)).toBe('2025-01-01 09:05');
  });

  it.each(['0000-00-00', '', ' null ', 'undefined', 'soon', '1969-12-31T23:59:59Z'])('%j is an Invalid Date', (text) => {
    expect(formatDateTime(text)).toBe('Invalid Date');
  });

  it('names days by venue calendar date, also across a clock change', () => {
    setVenueFormats({ dateFormat: 'DD.MM.YYYY', timeFormat: '24h', timeZone: 'Europe/Berlin' });
    // 23:30 on the Saturday before summer time starts; the Sunday has 23 hours, so 24 hours
    // later is already Monday.
    const now = new Date('2025-03-29T22:30:00Z');
    expect(relativeDay('2025-03-30T10:00:00Z', now)).toBe('tomorrow');
    expect(relativeDay('2025-03-29T23:10:00Z', now)).toBe('tomorrow');
    expect(relativeDay('2025-03-29T05:00:00Z', now)).toBe('today');
    expect(relativeDay('2025-03-28T12:00:00Z', now)).toBe('yesterday');
    expect(relativeDay('2025-03-30T22:30:00Z', now)).toBeUndefined();
    // The autumn day has 25 hours: its last hour is still "tomorrow".
    const autumn = new Date('2025-10-25T12:00:00Z');
    expect(relativeDay('2025-10-26T22:30:00Z', autumn)).toBe('tomorrow');
  });
});

describe('venue locale', () => {
  it("takes the engine's reading of the locale, defaulting only what is not stored", () => {
    expect(venueLocale(null)).toEqual({ weekStart: 'mon', dateFormat: 'DD.MM.YYYY', timeFormat: '24h', holidays: [] });
    const locale = venueLocale({
      timeFormat: '12h',
      holidays: [{ date: '2025-01-01' }, { date: '2025-12-25', name: 'second', closed: true }, { date: '2025-12-26', name: 'open', closed: null }],
      uiLanguage: null,
    });
    expect(locale).toEqual({
      weekStart: 'mon',
      dateFormat: 'DD.MM.YYYY',
      timeFormat: '12h',
      holidays: [
        { date: '2025-01-01', name: '' },
        { date: '2025-12-25', name: 'second', closed: true },
        { date: '2025-12-26', name: 'open' },
      ],
    });
    expect(weekdayOrder('sun')).toEqual([6, 0, 1, 2, 3, 4, 5]);
  });

  it('lists upcoming holidays from tomorrow on', () => {
    const holidays = ['2025-12-24', '2025-12-25', '2025-12-28'].map((date) => ({ date, name: date }));
    expect(upcomingHolidays(holidays, '2025-12-24', 3)).toEqual([{ date: '2025-12-25', name: '2025-12-25', daysAway: 1 }]);
  });

  it('keeps the current formats when the settings cannot be read', async () => {
    setVenueFormats({ dateFormat: 'MM/DD/YYYY', timeFormat: '12h' });
    setTransport(async (cmd) => {
      throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
    });
    await refreshDateSettings();
    expect(venueFormats()).toEqual({ dateFormat: 'MM/DD/YYYY', timeFormat: '12h' });
  });
});
