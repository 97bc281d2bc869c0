import { describe, expect, it } from 'vitest';

import { readPaymentOptions } from '../order/pay-math';
import { settingEntry } from '../platform/settings';
import { feeExample } from './fees';
import {
  addOption, importTerminal, paymentEntries, paymentProblems, readTerminals, removeTerminal, terminalFile, withBasis, withGate, withKind, withRate,
  type PaymentOption, type Payments,
} from './payments';
import { moneyText } from './texts';

const names = { cash: 'Cash', card: 'Card' };
const defaults = readPaymentOptions(null, names);
const card: PaymentOption = { id: 'card', label: 'Card', kind: 'card', enabled: true };
const cash: PaymentOption = { id: 'cash', label: 'Cash', kind: 'cash', enabled: true };
const payments = (options: PaymentOption[], terminals: Payments['terminals'] = []): Payments => ({ options, terminals, tips: true });

describe('payment options as read', () => {
  it('terminals and tips', () => {
    // As the engine answers them (its BackOffice test holds the lenient reading); a member it leaves out takes the default.
    expect(readTerminals([{ id: 't1', settings: { port: '4', host: 'a' } }, { id: 't2', label: 'Bar', driver: 'manual', ownerDeviceId: 'till-2', settings: {} }])).toEqual([
      { id: 't1', label: '', driver: 'manual', ownerDeviceId: 'master', settings: { port: '4', host: 'a' } },
      { id: 't2', label: 'Bar', driver: 'manual', ownerDeviceId: 'till-2', settings: {} }]);
    expect(readTerminals(null)).toEqual([]);
  });
});

describe('editing payment options', () => {
  it('a new option is a card named by the word "payment", made free', () => {
    expect(addOption(addOption(defaults)).slice(2).map((o) => o.id)).toEqual(['payment', 'payment-2']);
  });

  it('cash drops its fee; a basis starts its own amount; the gate keeps its total', () => {
    const fee = { basis: 'percent' as const, percentBp: 350, gate: { direction: 'below' as const, totalMinor: 900 } };
    expect(withKind({ ...card, surcharge: fee }, 'cash')).toEqual({ ...card, kind: 'cash' });
    expect(withBasis(fee, 'fixed')).toEqual({ basis: 'fixed', amountMinor: 50, gate: fee.gate });
    expect(withGate(fee, 'at_or_above').gate).toEqual({ direction: 'at_or_above', totalMinor: 900 });
    expect(withGate({ basis: 'percent', percentBp: 1 }, 'below').gate).toEqual({ direction: 'below', totalMinor: 2000 });
    expect(withGate(fee, 'every')).not.toHaveProperty('gate');
  });

  it.each<[string, number]>([['12,5', 1250], ['2', 200], ['0.01', 1], ['two', 0], ['', 0]])('a fee rate typed %j stores %i', (typed, bp) =>
    expect(withRate({ basis: 'percent' }, typed).percentBp).toBe(bp));

  it('the fee reads as what the bill comes to', () => {
    const fee = withRate({ basis: 'percent' }, '2');
    expect(feeExample(card, fee, (m) => moneyText(m, 2))).toBe('A 50.00 bill paid in full on “Card” is charged 51.00 — 1.00 of it the fee.');
  });

  it('removing a terminal clears it on every option that used it', () => {
    const terminal = { id: 't1', label: 'Front', driver: 'manual', ownerDeviceId: 'master', settings: {} };
    const after = removeTerminal(payments([{ ...card, terminalId: 't1' }, { ...card, id: 'amex', label: 'Amex', terminalId: 't1' }, cash], [terminal]), 't1');
    expect(after.terminals).toEqual([]);
    expect(after.options.map((o) => 'terminalId' in o)).toEqual([false, false, false]);
  });
});

describe('what stops a payment save', () => {
  const terminal = { id: 't1', label: 'Front', driver: 'manual', ownerDeviceId: 'master', settings: {} };
  it.each<[string, Payments, string[]]>([
    ['the defaults', payments(defaults), []],
    ['no option', payments([]), ['a venue needs at least one payment option']],
    ['none switched on', payments([{ ...cash, enabled: false }]), ['at least one payment option must be switched on — nothing could be paid for otherwise']],
    ['a nameless option and one id twice', payments([card, { ...cash, id: 'card', label: ' ' }]),
      ['every payment option needs a name — it is what the button says', 'two payment options share the id "card"']],
    ['"Card" and " card "', payments([card, { ...card, id: 'card-2', label: ' card ' }]),
      ['two payment options are both called "card" — nobody could tell them apart']],
    ['fees that cannot be charged', payments([
      { ...cash, surcharge: { basis: 'percent', percentBp: 100 } },
      { ...card, surcharge: { basis: 'percent', percentBp: 10001 } },
      { id: 'x', label: '', kind: 'other', enabled: true, surcharge: { basis: 'fixed', amountMinor: 0, gate: { direction: 'below', totalMinor: 0 } } },
    ]), ['every payment option needs a name — it is what the button says', '"Cash" is cash — a cash option cannot carry a fee', '"Card" needs a fee between 0 and 100%',
      '"x" needs a positive fee amount', '"x" needs a positive order total to apply its fee from']],
    ['a terminal gone', payments([{ ...card, terminalId: 'gone' }], [terminal]), ['"Card" is set to a terminal that no longer exists — pick another or clear it']],
    ['terminals unnamed and twice', payments([card], [terminal, { ...terminal, label: 'front ' }, { ...terminal, id: 't2', label: '' }]),
      ['every terminal needs a name — it is how one reader is told from another', 'two terminals share the id "t1"',
        'two terminals are both called "front" — nobody could tell them apart']],
  ])('%s', (_, state, problems) => expect(paymentProblems(state)).toEqual(problems));

  it('a save is one write of the three keys', () => {
    const entries = paymentEntries({ options: [{ ...card, surcharge: withRate({ basis: 'percent' }, '12,5') }], terminals: [], tips: false });
    expect(entries.map(([key, value]) => settingEntry(key, value))).toEqual([
      ['payments.methods', '[{"id":"card","label":"Card","kind":"card","enabled":true,"surcharge":{"basis":"percent","percentBp":1250}}]'],
      ['payments.terminals', '[]'],
      ['payments.tips', '{"enabled":false}'],
    ]);
  });
});

describe('a stored document read and written back', () => {
  // The engine answers this text member for member (its BackOffice test holds that): what the tab
  // reads and saves unchanged is the text that was stored, no member added as null.
  const stored = '[{"id":"cash","label":"Cash","kind":"cash","enabled":true},' +
    '{"id":"card","label":"Card","kind":"card","enabled":true,"terminalId":"t1","surcharge":{"basis":"percent","percentBp":150,"label":"Card fee"}},' +
    '{"id":"amex","label":"Amex","kind":"card","enabled":false,"logo":"amex","surcharge":{"basis":"fixed","amountMinor":30,"gate":{"direction":"below","totalMinor":1000}}}]';
  it('keeps the stored text', () => {
    const [methods] = paymentEntries({ options: readPaymentOptions(JSON.parse(stored), names), terminals: [], tips: true }).map(([key, value]) => settingEntry(key, value));
    expect(methods).toEqual(['payments.methods', stored]);
  });
});

describe('terminal files', () => {
  const front = { id: 'front', label: 'Front', driver: 'manual', ownerDeviceId: 'dev-1', settings: { note: 'by the door' } };
  const state = payments([card], [front]);

  it('an exported terminal reads back in its place, keeping its id and owner', () => {
    const file = terminalFile(front);
    expect(file.name).toBe('front.corvanto-terminal.json');
    expect(JSON.parse(file.text)).toEqual({ kind: 'corvanto.payment-terminal', version: 1, label: 'Front', driver: 'manual', settings: { note: 'by the door' } });
    expect(importTerminal(file.text, state, 'front')).toEqual({ payments: state, warnings: [] });
  });

  it('added under an id made from its label, with what it could not carry', () => {
    const text = JSON.stringify({ kind: 'corvanto.payment-terminal', version: 1, label: 'Front', driver: 'acme', settings: { port: 9 }, secretsOmitted: ['apiKey'] });
    const read = importTerminal(text, state);
    expect(read).toEqual({
      payments: { ...state, terminals: [front, { id: 'front-2', label: 'Front', driver: 'acme', ownerDeviceId: 'master', settings: { port: '9' } }] },
      warnings: ['it names the "acme" driver, which this version does not have — the settings were kept', 'apiKey was not included in the file and has to be typed here'],
    });
  });

  it.each<[string, string]>([
    ['{', 'That file is not readable JSON'],
    ['[1]', 'that file does not contain a payment terminal'],
    ['{"kind":"corvanto.menu","version":1}', 'that file is not a Corvanto payment terminal file'],
    ['{"kind":"corvanto.payment-terminal","version":2}', 'that file was written by a newer version (format 2)'],
  ])('%s is refused', (text, error) => expect(importTerminal(text, state)).toEqual({ error }));
});
