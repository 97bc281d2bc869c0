import { describe, expect, it } from 'vitest';

import type { TenderView } from '../../generated/records';
import { translate } from '../../i18n/i18n';
import type { PaymentOption } from '../../order/pay-math';
import { tenderLabel, tenderText } from './OrderTotals';

const t = (key: string, values?: Record<string, unknown>) => translate(key, values);
const tender = (over: Partial<TenderView> = {}): TenderView => ({
  id: 't', checkId: null, method: 'card', methodId: null, platform: null, amountMinor: 500, tipMinor: 0, changeMinor: 0, roundingMinor: 0,
  refundedMinor: 0, refundedRoundingMinor: 0, fiscalReceiptRef: null, fiscalPath: null, terminalReceiptRef: null, createdAt: '2026-12-18T12:00:00Z',
  ...over,
});
const options: PaymentOption[] = [{ id: 'house-card', label: 'House card', kind: 'card', enabled: true }];

describe('a payment under the totals', () => {
  it("is named by its option's label, else by the option id in words, else by its method", () => {
    const cases: [Partial<TenderView>, string][] = [
      [{ methodId: 'house-card' }, 'House card'],
      [{ methodId: 'gift-card_voucher 2' }, 'Gift Card Voucher 2'],
      [{ method: 'deposit' }, 'Deposit (paid earlier)'],
      [{ method: 'cash' }, 'Cash'],
      [{ method: 'mystery' }, 'mystery'],
    ];
    for (const [over, label] of cases) expect(tenderLabel(tender(over), options, t), label).toBe(label);
  });

  it('reads with its platform, amount less change, tip, refunds and numbers', () => {
    const cases: [Partial<TenderView>, string][] = [
      [{}, 'Card $5.00'],
      [{ method: 'cash', amountMinor: 2000, changeMinor: 500, tipMinor: 350 }, 'Card $15.00 +tip $3.50'],
      [{ method: 'platform', platform: 'wolt', refundedMinor: 200 }, 'Card (Wolt) $5.00 (refunded $2.00)'],
      [{ fiscalReceiptRef: 'F-12', terminalReceiptRef: '4471' }, 'Card $5.00 · fiscal F-12 · Terminal no. 4471'],
    ];
    for (const [over, text] of cases) expect(tenderText(tender(over), 'Card', t)).toBe(text);
  });
});
