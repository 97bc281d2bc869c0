// The surcharge gate as the master applies it, from the case file the engine's tests read too
// (testdata/money_rules.json): the fee the till proposes is the one the master then takes.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import { readPaymentOptions, surchargeOf } from './pay-math';

type GateCase = { name: string; gate: unknown; orderTotal: number; fee: number };

const file = join(__dirname, '../../../testdata/money_rules.json');
const cases = (JSON.parse(readFileSync(file, 'utf8')) as { surchargeGate: GateCase[] }).surchargeGate;

describe('surcharge gate', () => {
  it('has cases', () => expect(cases.length).toBeGreaterThan(0));

  it.each(cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const surcharge = { basis: 'fixed', amountMinor: 30, ...(c.gate === null ? {} : { gate: c.gate }) };
    const [card] = readPaymentOptions(JSON.stringify([{ id: 'card', label: 'Card', kind: 'card', surcharge }]));
    expect(card?.id).toBe('card');
    expect(surchargeOf(card ?? null, c.orderTotal, c.orderTotal)).toBe(c.fee);
  });
});
