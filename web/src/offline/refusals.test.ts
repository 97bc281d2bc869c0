import { describe, expect, it } from 'vitest';

import type { OfflineOrderView, Rejection } from '../generated/records';
import { translate } from '../i18n/i18n';
import { canSend, chargeAmount, lineReason, queuedTotal, readRefusal } from './refusals';

const t = (key: string, values?: Record<string, unknown>) => translate(key, values);
const money = (minor: number) => (minor / 100).toFixed(2);
const reject = (code: Rejection['code'], message: string): Rejection => ({ code, message });

describe('replay refusals', () => {
  it('word each refused line by what staff can do about it', () => {
    const soup = (unitPriceMinor: number, rejection: Rejection) => ({ name: 'Soup', qty: 1, unitPriceMinor, rejection });
    const cases: [string, ReturnType<typeof soup>, string][] = [
      ['a price change at the queued price', soup(350, reject('STALE', 'price mismatch for Soup: sent 350, menu says 380')), 'Queued at 3.50; the price is now 3.80.'],
      ['a mismatch at another price is only cleaned', soup(300, reject('STALE', 'price mismatch for Soup: sent 350, menu says 380')), 'price mismatch for Soup: sent 350, menu says 380'],
      ['a mismatch of another dish', soup(350, reject('STALE', 'price mismatch for Stew: sent 350, menu says 380')), 'price mismatch for Stew: sent 350, menu says 380'],
      ['sold out', soup(350, reject('STALE', 'soup is sold out')), 'Sold out now, so it was not booked.'],
      ['nothing meaningful left takes the code sentence', soup(350, reject('STALE', 'stale 0190a3b2-7c4d-7e8f-9a0b-1c2d3e4f5a6b')), t('corvanto.rejection.STALE')],
      ['another code in the one-line wording', soup(350, reject('FORBIDDEN', 'this account may not')), t('corvanto.rejection.FORBIDDEN')],
    ];
    for (const [what, line, expected] of cases) expect(lineReason(line, t, money), what).toBe(expected);
  });

  const view = (more: Partial<OfflineOrderView>): OfflineOrderView => ({
    localOrderId: 'offline-1', tableId: null, tabName: null, items: [], sentToKitchen: false, status: 'pending', errors: [], refusals: [],
    priceListId: null, charges: [], guestCount: null, orderId: null, ...more,
  });
  const item = (name: string, refusal: Rejection | null = null) => ({ name, qty: 2, unitPriceMinor: 100, lineTotalMinor: 200, refusal });

  it('count only what was not refused, and keep older error texts for views with nothing newer', () => {
    const mixed = view({ items: [item('Soup'), item('Stew', reject('STALE', 'x is sold out'))], errors: ['old'] });
    expect(queuedTotal(mixed)).toBe(200);
    expect(readRefusal(mixed)).toMatchObject({ lines: [{ name: 'Stew' }], errors: [] });
    expect(readRefusal(view({ errors: ['old'] })).errors).toEqual(['old']);
    expect(canSend(view({ items: [item('Stew', reject('STALE', 'x'))] }))).toBe(false);
    expect(canSend(mixed)).toBe(true);
    expect(canSend({ ...mixed, sentToKitchen: true })).toBe(false);
  });

  it('state a charge amount per guest only when the guests are known', () => {
    const perGuest = { chargeId: 'c', kind: 'service', label: 'Cover', basis: 'fixed_per_guest', percentBp: null, amountMinor: 150 };
    const percent = (bp: number) => `${bp / 100} %`;
    expect(chargeAmount(perGuest, 3, money, percent)).toBe('4.50');
    expect(chargeAmount(perGuest, null, money, percent)).toBeNull();
    expect(chargeAmount({ ...perGuest, basis: 'percent', amountMinor: null, percentBp: 1250 }, null, money, percent)).toBe('12.5 %');
  });
});
