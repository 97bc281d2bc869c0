import { describe, expect, it } from 'vitest';

import type { KioskConfig } from '../../generated/records';
import { checkMaintenanceCode, kioskDraftProblems, kioskSettingsWrites, readKioskSettings } from './draft';

// The engine's reading of the stored texts: "kiosk.maxOpenUnpaid" "0" reads as 5, "07" as 7.
const config = (over: Partial<KioskConfig> = {}): KioskConfig => ({
  enabled: true, payment: 'counter', orderTypes: ['dine_in', 'take_away'], sendAtConfirm: false, maxOpenUnpaid: 7, idleSeconds: 90,
  idleWarning: { enabled: true, seconds: 10 }, attractText: {}, hours: [{ day: 2, openMinute: 18 * 60, closeMinute: 60 }],
  hidden: { categories: [], items: [] }, featured: [], suggestions: [], collections: [], collectionsOnly: false,
  displayScale: { percent: 100, devices: {} }, screensaver: { mode: 'skin', overlay: 'skin', imageSeconds: null }, idleImage: null, tileSize: 'large', firstLanguage: null,
  ...over,
});
const BOTH = ['dine_in', 'take_away', 'delivery'];

describe('the kiosk settings draft', () => {
  it('saves the engine-read cap as plain decimal text and every key in order', () => {
    const writes = kioskSettingsWrites(readKioskSettings(config()));
    expect(writes.map(([k]) => k)).toEqual([
      'kiosk.payment', 'kiosk.orderTypes', 'kiosk.sendAtConfirm', 'kiosk.maxOpenUnpaid', 'kiosk.idleSeconds', 'kiosk.idleWarning', 'kiosk.attractText',
      'kiosk.hours', 'kiosk.hidden', 'kiosk.featured', 'kiosk.suggestions', 'kiosk.collections', 'kiosk.collectionsOnly', 'kiosk.displayScale',
      'kiosk.screensaver', 'kiosk.idleImage', 'kiosk.tileSize', 'kiosk.firstLanguage',
    ]);
    const value = Object.fromEntries(writes);
    expect(value['kiosk.maxOpenUnpaid']).toBe('7');
    expect(value['kiosk.hours']).toBe('[{"day":2,"open":"18:00","close":"01:00"}]');
    expect(value['kiosk.orderTypes']).toBe('["dine_in","take_away"]');
  });

  it('leaves a stored pay-at-the-kiosk choice alone unless the draft says counter', () => {
    const draft = readKioskSettings(config({ payment: 'kiosk' }));
    expect(kioskSettingsWrites(draft).some(([k]) => k === 'kiosk.payment')).toBe(false);
    expect(kioskSettingsWrites({ ...draft, payment: 'counter' })[0]).toEqual(['kiosk.payment', 'counter']);
  });

  it.each([
    ['nothing wrong', {}, BOTH, []],
    ['no type ticked', { orderTypes: [] }, BOTH, ['tick at least one order type the kiosk sells']],
    ['no type ticked where the venue sells neither by hand', { orderTypes: [] }, ['delivery'], []],
    ['a cap of 0', { cap: '0' }, BOTH, ['unpaid orders per kiosk must be a whole number from 1 to 99']],
    ['an idle time of 15 with a 15-second countdown', { idle: '15', idleWarning: { enabled: true, seconds: 15 } }, BOTH,
      ['the idle time must be a whole number of seconds from 20 to 900', 'The countdown must be shorter than the abandoned-basket timeout.']],
    ['a countdown as long as the idle time', { idle: '30', idleWarning: { enabled: true, seconds: 30 } }, BOTH, ['The countdown must be shorter than the abandoned-basket timeout.']],
    ['the same countdown switched off', { idle: '30', idleWarning: { enabled: false, seconds: 30 } }, BOTH, []],
  ] as const)('lists the problems of %s', (_, change, manual, problems) => {
    expect(kioskDraftProblems({ ...readKioskSettings(config()), ...change } as never, manual)).toEqual(problems);
  });

  it('asks for a collection before only collections are shown', () => {
    const draft = readKioskSettings(config({ collectionsOnly: true }));
    expect(kioskDraftProblems(draft, BOTH)).toEqual(['Give each collection a name and at least one product. Add a collection before choosing to show only collections.']);
  });

  it.each([
    ['12345', '12345', false, 'corvanto.kiosk_settings.code_length'],
    ['', '', false, null],
    ['123456', '12345', false, null],
    ['123456', '123457', false, 'corvanto.kiosk_settings.code_mismatch'],
    ['12345678', '12345678', true, null],
  ])('checks the code %s typed again as %s', (code, again, ok, problem) => {
    expect(checkMaintenanceCode(code, again)).toEqual({ ok, problem });
  });
});
