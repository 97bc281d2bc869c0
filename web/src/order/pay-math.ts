// The pay view's arithmetic: what is due, what cash settles it, the card fee, the change and what
// stops a payment. The master counts the money; these figures only guide staff and fill in what
// "tender.apply" is sent. Amounts are integer minor units throughout.
import { moneyInputText, roundCash, type CashRounding } from '../format/money';
import type { PaymentMethodDef, SettingsRead, SurchargeDef } from '../generated/records';
import { translate } from '../i18n/i18n';

export type OptionKind = 'cash' | 'card' | 'other';
export type Surcharge = ({ basis: 'percent'; percentBp: number } | { basis: 'fixed'; amountMinor: number }) & {
  label?: string;
  gate?: { direction: 'at_or_above' | 'below'; totalMinor: number };
};
export type PaymentOption = { id: string; label: string; kind: OptionKind; enabled: boolean; logo?: string; terminalId?: string; surcharge?: Surcharge };

/** The names of the cash and card options a venue without usable options offers. */
export type DefaultNames = { cash: string; card: string };
// Read at each call: the window's language may have changed since the module loaded.
const defaultNames = (): DefaultNames => ({ cash: translate('corvanto.payment_options.cash'), card: translate('corvanto.payment_options.card') });
const defaultOptions = (names: DefaultNames): PaymentOption[] => [
  { id: 'cash', label: names.cash, kind: 'cash', enabled: true },
  { id: 'card', label: names.card, kind: 'card', enabled: true },
];

// A fee the master would charge nothing for is no fee.
function readSurcharge(value: SurchargeDef | null | undefined): Surcharge | undefined {
  if (!value) return undefined;
  const { percentBp, amountMinor, label, gate } = value;
  let fee: Surcharge;
  if (value.basis === 'percent' && percentBp != null && percentBp >= 1 && percentBp <= 10000) fee = { basis: 'percent', percentBp };
  else if (value.basis === 'fixed' && amountMinor != null && amountMinor > 0) fee = { basis: 'fixed', amountMinor };
  else return undefined;
  if (label != null) fee.label = label;
  if (gate) {
    // A gate of neither direction lets no fee through, as the master counts it.
    if (gate.direction !== 'at_or_above' && gate.direction !== 'below') return undefined;
    if (gate.totalMinor >= 0) fee.gate = { direction: gate.direction, totalMinor: gate.totalMinor };
  }
  return fee;
}

const KINDS: readonly OptionKind[] = ['cash', 'card', 'other'];

/** "payments.methods" as the engine reads it: options of unknown kinds are dropped; none left means cash and card. */
export function readPaymentOptions(methods: readonly PaymentMethodDef[] | null | undefined, names: DefaultNames = defaultNames()): PaymentOption[] {
  const options = (methods ?? []).flatMap((entry): PaymentOption[] => {
    const kind = KINDS.find((k) => k === entry.kind);
    if (entry.id === '' || !kind) return [];
    const option: PaymentOption = { id: entry.id, label: entry.label || entry.id, kind, enabled: entry.enabled !== false };
    if (entry.logo?.trim()) option.logo = entry.logo.trim();
    if (entry.terminalId?.trim()) option.terminalId = entry.terminalId.trim();
    const fee = kind === 'cash' ? undefined : readSurcharge(entry.surcharge);
    if (fee) option.surcharge = fee;
    return [option];
  });
  return options.length > 0 ? options : defaultOptions(names);
}

/** "payments.tips" as the engine reads it: on unless switched off, and when none is stored. */
export const tipsAsked = (tips: SettingsRead['payments.tips'] | undefined): boolean => tips?.enabled !== false;

/** Typed input in minor units: a comma counts as the point, digits beyond the currency's round half up, empty is 0. */
export function minorOfText(text: string, digits: number): number {
  const match = /^\s*(-?)(\d*)(?:[.,](\d*))?\s*$/.exec(text);
  if (!match || (match[2] === '' && (match[3] ?? '') === '')) return 0;
  const [, sign, units = '', fraction = ''] = match;
  const kept = fraction.slice(0, digits).padEnd(digits, '0');
  const up = (fraction[digits] ?? '0') >= '5' ? 1 : 0;
  const value = Number(units || '0') * 10 ** digits + Number(kept || '0') + up;
  return sign ? -value : value;
}

export type Owed = { totalMinor: number; paidMinor: number; cashDueMinor: number };
export type PayInput = {
  order: Owed;
  /** The check being paid, when one is. */
  check?: { amountMinor: number; paidMinor: number; cashDueMinor: number } | null;
  option: PaymentOption | null;
  amountText: string;
  tipText: string;
  tipsOn: boolean;
  digits: number;
};
export type Blocker = 'not_positive' | 'overpay_not_cash' | null;
export type PayFigures = {
  due: number;
  cashDue: number;
  /** cash due − due: what cash rounding adds (above 0) or takes off. */
  rounding: number;
  settle: number;
  entered: number;
  tip: number;
  surcharge: number;
  amount: number;
  change: number;
  total: number;
  blocker: Blocker;
};

export function surchargeOf(option: PaymentOption | null, base: number, orderTotal: number): number {
  const fee = option?.surcharge;
  if (!option || option.kind === 'cash' || !fee || base <= 0) return 0;
  if (fee.gate && (fee.gate.direction === 'at_or_above' ? orderTotal < fee.gate.totalMinor : orderTotal >= fee.gate.totalMinor)) return 0;
  return fee.basis === 'percent' ? Math.floor((base * fee.percentBp + 5000) / 10000) : fee.amountMinor;
}

export function payFigures(input: PayInput): PayFigures {
  const { order, check, option } = input;
  const due = check ? check.amountMinor - check.paidMinor : order.totalMinor - order.paidMinor;
  const cashDue = check ? check.cashDueMinor : order.cashDueMinor;
  const cash = option?.kind === 'cash';
  const settle = cash ? cashDue : due;
  const entered = minorOfText(input.amountText, input.digits);
  const tip = input.tipsOn && input.tipText.trim() !== '' ? Math.max(0, minorOfText(input.tipText, input.digits)) : 0;
  const surcharge = surchargeOf(option, Math.min(entered, settle), order.totalMinor);
  const amount = cash ? entered - tip : entered + surcharge;
  const change = cash ? Math.max(0, amount - settle) : 0;
  const total = cash ? settle + tip : amount + tip;
  let blocker: Blocker = null;
  if (!option || (cash ? amount : entered) <= 0) blocker = 'not_positive';
  else if (!cash && entered > settle) blocker = 'overpay_not_cash';
  return { due, cashDue, rounding: cashDue - due, settle, entered, tip, surcharge, amount, change, total, blocker };
}

/**
 * What the pay view's amount and tip fields hold. `pristine`: the keypad starts a new amount
 * instead of editing it. `follows`: the amount is the one the view put there (what settles the
 * payment, with the cash tip) and keeps following it as the tip changes; a typed amount or a tapped
 * note is money handed over and stays as it is, so the change comes out the same whichever of
 * amount and tip was entered first.
 */
export type PayEntry = { amountText: string; tipText: string; field: 'amount' | 'tip'; pristine: boolean; follows: boolean };
/** What the entry is measured against: everything of the pay figures but the two texts. */
export type Owing = Omit<PayInput, 'amountText' | 'tipText'>;

/** What settles the payment under the option, with the tip for cash, as the amount field writes it. */
function settlingText(owing: Owing, tipText: string): string {
  const f = payFigures({ ...owing, amountText: '', tipText });
  return moneyInputText(f.settle + (owing.option?.kind === 'cash' ? f.tip : 0), owing.digits);
}

export function openEntry(owing: Owing): PayEntry {
  return { amountText: settlingText(owing, ''), tipText: '', field: 'amount', pristine: true, follows: true };
}

/** The keypad's new text for the field it edits. */
export function typeEntry(entry: PayEntry, owing: Owing, value: string): PayEntry {
  if (entry.field === 'tip') {
    const amountText = entry.follows ? settlingText(owing, value) : entry.amountText;
    return { ...entry, tipText: value, amountText };
  }
  return { ...entry, amountText: value, pristine: false, follows: false };
}

/** A quick amount: the exact one keeps following the payment, a note is money handed over. */
export function tapQuickAmount(entry: PayEntry, owing: Owing, minor: number, exact: boolean): PayEntry {
  return { ...entry, amountText: moneyInputText(minor, owing.digits), field: 'amount', pristine: true, follows: exact };
}

/** The amount set to what settles the payment, as when another check is picked. */
export function settleEntry(entry: PayEntry, owing: Owing): PayEntry {
  return { ...entry, amountText: settlingText(owing, entry.tipText), pristine: true, follows: true };
}

/** Another option to pay by: an amount the view set follows it, one handed over stays. */
export function pickEntry(entry: PayEntry, owing: Owing): PayEntry {
  return entry.follows ? settleEntry(entry, owing) : entry;
}

/** The exact amount, then for cash the first three notes of 5, 10, 20, 50 and 100 above it. */
export function quickAmounts(exact: number, digits: number, cash: boolean): number[] {
  if (!cash) return [exact];
  const notes = [5, 10, 20, 50, 100].map((n) => n * 10 ** digits).filter((n) => n > exact);
  return [exact, ...notes.slice(0, 3)];
}

export type HandBack = { handBack: number; state: 'nothing' | 'over' | 'fine'; rounding: number };

/** What goes back in the hand: cash rounds to the venue's step, anything else is the amount itself. */
export function handBackOf(amount: number, refundable: number, cash: boolean, rounding: CashRounding): HandBack {
  const handBack = cash ? roundCash(amount, rounding) : amount;
  const state = handBack <= 0 ? 'nothing' : handBack > refundable ? 'over' : 'fine';
  return { handBack, state, rounding: handBack - amount };
}
