import { describe, expect, it } from 'vitest';

import { clockIn } from '../zone';
import { credentialBody, credentialOutcome, daysWithoutHours, pauseBody, prepMinutes, readySoonMode, readySoonPatch, startingWeek, weekWindows, withSentWeek } from './steer';

const listing = (venueCapabilities: Record<string, unknown>) => ({ platform: 'wolt', venueCapabilities });
// 10:00 on Wednesday 2 September 2026 in Berlin (08:00 UTC).
const NOW = Date.UTC(2026, 8, 2, 8, 0);
const berlin = clockIn(NOW, 'Europe/Berlin');

describe('a pause', () => {
  const until = listing({ closureDurations: ['today', 'until'], supportsCloseReason: true });
  it.each([
    ['a date without a time', { date: '2026-09-03', time: '' }, 'corvanto.listing_page.pause_until_needed'],
    ['a time without a date', { date: '', time: '12:00' }, 'corvanto.listing_page.pause_until_needed'],
    ['a time that is no time', { date: '2026-09-03', time: '25:00' }, 'corvanto.listing_page.pause_until_needed'],
    ['yesterday', { date: '2026-09-01', time: '23:00' }, 'corvanto.listing_page.pause_until_past'],
    ['earlier today', { date: '2026-09-02', time: '09:30' }, 'corvanto.listing_page.pause_until_past'],
  ])('until %s cannot be sent', (_, when, key) => {
    expect(pauseBody({ duration: 'until', reason: null, ...when }, until, berlin)).toEqual({ ok: false, key });
  });

  it('until a date and time is that moment on the listing\'s own clock, with the default reason', () => {
    expect(pauseBody({ duration: 'until', date: '2026-09-03', time: '12:00', reason: null }, until, berlin))
      .toEqual({ ok: true, value: { state: 'closed', duration: 'until', until: '2026-09-03T10:00:00.000Z', reason: 'too_busy' } });
  });

  it('takes only a duration the listing lists, and a reason only where the platform takes one', () => {
    expect(pauseBody({ duration: 'indefinite', date: '', time: '', reason: null }, until, berlin)).toEqual({ ok: false, key: 'corvanto.listing_page.pause_duration_needed' });
    expect(pauseBody({ duration: 'today', date: '', time: '', reason: 'holiday' }, listing({ closureDurations: ['today'] }), berlin))
      .toEqual({ ok: true, value: { state: 'closed', duration: 'today' } });
  });
});

describe('a week of hours', () => {
  it('cannot be sent empty, or with a range that is not one', () => {
    expect(weekWindows([])).toEqual({ ok: false, key: 'corvanto.listing_page.hours_empty' });
    expect(weekWindows([{ day: 0, open: '09:00', close: '17:00' }, { day: 1, open: '9', close: '17:00' }])).toEqual({ ok: false, key: 'corvanto.listing_page.hours_bad_range' });
    expect(weekWindows([{ day: 2, open: '10:00', close: '10:00' }])).toEqual({ ok: false, key: 'corvanto.listing_page.hours_bad_range' });
  });

  it('goes as platform days, a close before the open landing on the next day (Sunday into Monday)', () => {
    expect(weekWindows([{ day: 6, open: '18:00', close: '02:00' }, { day: 0, open: '09:00', close: '17:00' }])).toEqual({
      ok: true,
      value: [
        { openingDay: 'MONDAY', openingTime: '09:00', closingDay: 'MONDAY', closingTime: '17:00' },
        { openingDay: 'SUNDAY', openingTime: '18:00', closingDay: 'MONDAY', closingTime: '02:00' },
      ],
    });
  });

  it('names the days it leaves closed, starts from the first week there is and keeps the other listings\' weeks', () => {
    expect(daysWithoutHours([{ day: 0, open: '09:00', close: '17:00' }, { day: 4, open: '22:00', close: '01:00' }])).toEqual([1, 2, 3, 5, 6]);
    const platform = [{ day: 1, open: '10:00', close: '20:00' }];
    expect(startingWeek(null, [], platform, [{ day: 3, open: '08:00', close: '09:00' }])).toEqual(platform);
    expect(withSentWeek({ 'v::bolt': { ranges: [], sentAt: 1 } }, 'v::wolt', platform, 5)).toEqual({
      'v::bolt': { ranges: [], sentAt: 1 }, 'v::wolt': { ranges: platform, sentAt: 5 },
    });
  });
});

describe('the default prep time', () => {
  it.each([['1', 1], ['180', 180], [' 45 ', 45], ['0', null], ['181', null], ['12.5', null], ['-3', null], ['', null], ['1e2', null]])('%j is %j', (typed, minutes) => {
    expect(prepMinutes(typed)).toBe(minutes);
  });
});

describe('the almost-ready mode', () => {
  it('stores the manual tap as no value and reads it back so', () => {
    expect(readySoonPatch('manual')).toEqual({ readySoon: null });
    expect(readySoonPatch('estimated')).toEqual({ readySoon: 'estimated' });
    expect([readySoonMode({}), readySoonMode({ readySoon: null }), readySoonMode({ readySoon: 'with_ready' }), readySoonMode({ readySoon: 'soon' })])
      .toEqual(['manual', 'manual', 'with_ready', null]);
  });
});

describe('platform credentials', () => {
  it('go trimmed, with the ids given, and need both fields and the chain id', () => {
    expect(credentialBody({ clientId: ' id ', clientSecret: 's3 ', chainId: ' c1', vendorId: '  ' }))
      .toEqual({ ok: true, value: { credentials: { clientId: 'id', clientSecret: 's3' }, externalIds: { chainId: 'c1' } } });
    expect(credentialBody({ clientId: 'id', clientSecret: ' ', chainId: 'c1', vendorId: '' })).toEqual({ ok: false, key: 'corvanto.listing_page.cred_fields_needed' });
    expect(credentialBody({ clientId: 'id', clientSecret: 's', chainId: '', vendorId: 'v' })).toEqual({ ok: false, key: 'corvanto.listing_page.cred_id_needed' });
  });

  it.each([
    ['no check', { stored: true }, ['cred_stored']],
    ['a failed check', { stored: true, check: { ok: false, detail: 'bad secret' }, idsCheck: { ok: true } }, ['cred_rejected']],
    ['a passed check with ids that did not stick', { stored: true, check: { ok: true }, idsCheck: { ok: false, detail: 'no chain' }, externalIdsApplied: false },
      ['cred_accepted', 'cred_ids_failed', 'cred_ids_not_applied']],
    ['a passed check', { stored: true, check: { ok: true }, idsCheck: { ok: true } }, ['cred_accepted', 'cred_ids_ok']],
  ])('%s', (_, answer, keys) => {
    const said = credentialOutcome(answer, 'Glovo');
    expect(said.map((s) => s.key.replace('corvanto.listing_page.', ''))).toEqual(keys);
    if (keys[0] === 'cred_rejected') expect(said[0]!.values).toEqual({ platform: 'Glovo', message: 'bad secret' });
  });
});
