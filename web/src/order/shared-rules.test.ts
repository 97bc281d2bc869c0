// The money rules as the master applies them, from the case file the engine's tests read too
// (testdata/money_rules.json): the fee the till proposes is the one the master then takes, and the
// cash a dialog hands back is what the master rounds to. The order total is the engine's alone:
// the page shows the totals it is sent.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import type { SurchargeGateDef } from '../generated/records';
import { normaliseMoneySettings, roundCash } from '../format/money';
import { readPaymentOptions, surchargeOf } from './pay-math';

type GateCase = { name: string; gate: SurchargeGateDef | null; orderTotal: number; fee: number };
type RoundingCase = { name: string; rounding: unknown; amount: number; rounded: number };

const file = join(__dirname, '../../../testdata/money_rules.json');
const shared = JSON.parse(readFileSync(file, 'utf8')) as { surchargeGate: GateCase[]; cashRounding: RoundingCase[] };
const cases = shared.surchargeGate;

describe('surcharge gate', () => {
  it('has cases', () => expect(cases.length).toBeGreaterThan(0));

  it.each(cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const surcharge = { basis: 'fixed', amountMinor: 30, percentBp: null, label: null, gate: c.gate };
    const [card] = readPaymentOptions([{ id: 'card', label: 'Card', kind: 'card', surcharge, logo: null, terminalId: null }]);
    expect(card?.id).toBe('card');
    expect(surchargeOf(card ?? null, c.orderTotal, c.orderTotal)).toBe(c.fee);
  });
});

describe('cash rounding', () => {
  it('has cases', () => expect(shared.cashRounding.length).toBeGreaterThan(0));

  // The till's reading rounds as the master does (the settings tab's runs the same cases).
  it.each(shared.cashRounding.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const till = normaliseMoneySettings('EUR', 2, undefined, c.rounding).cashRounding;
    expect(roundCash(c.amount, till)).toBe(c.rounded);
  });
});
