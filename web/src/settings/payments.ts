// The "Payments" tab: the payment options every terminal offers, the card terminals they are
// taken on and whether tips are asked for. Read leniently (what no terminal could use is dropped),
// checked before a save, and written as "payments.methods", "payments.terminals" and
// "payments.tips" in one write.
import type { PaymentTerminalDoc } from '../generated/records';
import type { SettingEntry } from '../platform/settings';
import { isRecord } from '../order/catalog/catalog-walk';
import type { Surcharge } from './fees';
import { basisPoints, idFrom, readPercent } from './texts';
import { translate } from '../i18n/i18n';

export type PaymentKind = 'cash' | 'card' | 'other';
export type PaymentOption = { id: string; label: string; kind: PaymentKind; enabled: boolean; logo?: string; terminalId?: string; surcharge?: Surcharge };
export type Terminal = { id: string; label: string; driver: string; ownerDeviceId: string; settings: Record<string, string> };
export type Payments = { options: PaymentOption[]; terminals: Terminal[]; tips: boolean };

export const KINDS: readonly PaymentKind[] = ['cash', 'card', 'other'];
/** The terminal drivers this build has; "manual" has no connection fields. */
export const DRIVERS: readonly string[] = ['manual'];

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** A terminal file's settings, as the engine reads a stored terminal's: texts, and numbers as their text. */
function fileSettings(stored: unknown): Record<string, string> {
  const settings: Record<string, string> = {};
  if (isRecord(stored))
    for (const [key, value] of Object.entries(stored)) {
      if (typeof value === 'string') settings[key] = value;
      else if (typeof value === 'number' && Number.isFinite(value)) settings[key] = String(value);
    }
  return settings;
}

/** The terminals as the engine reads "payments.terminals" (ids and defaults already settled). */
export function readTerminals(stored: readonly PaymentTerminalDoc[] | null | undefined): Terminal[] {
  return (stored ?? []).map(({ id, label, driver, ownerDeviceId, settings }) => ({
    id, label: label ?? '', driver: driver ?? 'manual', ownerDeviceId: ownerDeviceId ?? 'master', settings: { ...settings } }));
}


export function addOption(options: readonly PaymentOption[]): PaymentOption[] {
  return [...options, { id: idFrom('payment', options.map((o) => o.id)), label: '', kind: 'card', enabled: true }];
}

export function addTerminal(terminals: readonly Terminal[]): Terminal[] {
  return [...terminals, { id: idFrom('terminal', terminals.map((t) => t.id)), label: '', driver: 'manual', ownerDeviceId: 'master', settings: {} }];
}

/** A terminal removed, and with it every option's link to it. */
export function removeTerminal(payments: Payments, id: string): Payments {
  return {
    ...payments,
    terminals: payments.terminals.filter((t) => t.id !== id),
    options: payments.options.map((o) => (o.terminalId === id ? withoutMember(o, 'terminalId') : o)),
  };
}

export function withoutMember<T extends object, K extends keyof T>(value: T, key: K): T {
  const copy = { ...value };
  delete copy[key];
  return copy;
}

/** An option given a kind: cash carries no fee. */
export function withKind(option: PaymentOption, kind: PaymentKind): PaymentOption {
  const next = { ...option, kind };
  return kind === 'cash' ? withoutMember(next, 'surcharge') : next;
}

/** The fee switched on starts at 2 %; a basis chosen starts at 2 % or 0.50 in minor units. */
export function feeOn(): Surcharge {
  return { basis: 'percent', percentBp: 200 };
}

export function withBasis(surcharge: Surcharge, basis: Surcharge['basis']): Surcharge {
  const { percentBp: _bp, amountMinor: _amount, ...rest } = surcharge;
  return basis === 'percent' ? { ...rest, basis, percentBp: 200 } : { ...rest, basis, amountMinor: 50 };
}

/** The rate typed in percent, stored in basis points; what does not read as a number stores 0. */
export function withRate(surcharge: Surcharge, typed: string): Surcharge {
  return { ...surcharge, percentBp: basisPoints(readPercent(typed) ?? 0) };
}

export type GateChoice = 'every' | 'at_or_above' | 'below';
export function withGate(surcharge: Surcharge, choice: GateChoice): Surcharge {
  if (choice === 'every') return withoutMember(surcharge, 'gate');
  return { ...surcharge, gate: { direction: choice, totalMinor: surcharge.gate?.totalMinor ?? 2000 } };
}

export function withFeeLabel(surcharge: Surcharge, typed: string): Surcharge {
  return typed.trim() === '' ? withoutMember(surcharge, 'label') : { ...surcharge, label: typed };
}

const named = (option: PaymentOption) => `"${option.label.trim() || option.id}"`;

function firstTwice<T>(items: readonly T[], key: (item: T) => string): T | undefined {
  const seen = new Set<string>();
  for (const item of items) {
    const k = key(item);
    if (seen.has(k)) return item;
    seen.add(k);
  }
  return undefined;
}

/** What stops a save, in the order the tab lists it. */
export function paymentProblems({ options, terminals }: Payments): string[] {
  const problems: string[] = [];
  if (options.length === 0) problems.push('a venue needs at least one payment option');
  else if (!options.some((o) => o.enabled)) problems.push('at least one payment option must be switched on — nothing could be paid for otherwise');
  if (options.some((o) => o.label.trim() === '')) problems.push('every payment option needs a name — it is what the button says');
  const sameId = firstTwice(options, (o) => o.id);
  if (sameId) problems.push(`two payment options share the id "${sameId.id}"`);
  const sameLabel = firstTwice(options.filter((o) => o.label.trim() !== ''), (o) => o.label.trim().toLowerCase());
  if (sameLabel) problems.push(`two payment options are both called "${sameLabel.label.trim()}" — nobody could tell them apart`);
  for (const option of options) {
    const fee = option.surcharge;
    if (!fee) continue;
    if (option.kind === 'cash') problems.push(`${named(option)} is cash — a cash option cannot carry a fee`);
    if (fee.basis === 'percent' && !((fee.percentBp ?? 0) > 0 && (fee.percentBp ?? 0) <= 10000)) problems.push(`${named(option)} needs a fee between 0 and 100%`);
    if (fee.basis === 'fixed' && !((fee.amountMinor ?? 0) > 0)) problems.push(`${named(option)} needs a positive fee amount`);
    if (fee.gate && !(fee.gate.totalMinor > 0)) problems.push(`${named(option)} needs a positive order total to apply its fee from`);
  }
  const lost = options.find((o) => o.terminalId !== undefined && !terminals.some((t) => t.id === o.terminalId));
  if (lost) problems.push(`${named(lost)} is set to a terminal that no longer exists — pick another or clear it`);
  if (terminals.some((t) => t.label.trim() === '')) problems.push('every terminal needs a name — it is how one reader is told from another');
  const sameTerminal = firstTwice(terminals, (t) => t.id);
  if (sameTerminal) problems.push(`two terminals share the id "${sameTerminal.id}"`);
  const sameTerminalLabel = firstTwice(terminals.filter((t) => t.label.trim() !== ''), (t) => t.label.trim().toLowerCase());
  if (sameTerminalLabel) problems.push(`two terminals are both called "${sameTerminalLabel.label.trim()}" — nobody could tell them apart`);
  return problems;
}

/** The one write of a save. */
export function paymentEntries(payments: Payments): SettingEntry[] {
  return [
    // In the engine's type, which writes a member only when the option has it: the stored text keeps its shape.
    ['payments.methods', payments.options],
    ['payments.terminals', payments.terminals],
    ['payments.tips', { enabled: payments.tips }],
  ];
}

/** Connection fields a driver keeps secret, left out of an exported file; "manual" has none. */
const SECRET_FIELDS: Readonly<Record<string, readonly string[]>> = { manual: [] };

/** "<id>.corvanto-terminal.json": the terminal without its driver's secrets, listed by key. */
export function terminalFile(terminal: Terminal): { name: string; text: string } {
  const secret = SECRET_FIELDS[terminal.driver] ?? [];
  const settings: Record<string, string> = {};
  const omitted: string[] = [];
  for (const [key, value] of Object.entries(terminal.settings)) {
    if (secret.includes(key)) omitted.push(key);
    else settings[key] = value;
  }
  const doc = { kind: 'corvanto.payment-terminal', version: 1, label: terminal.label, driver: terminal.driver, settings, ...(omitted.length > 0 ? { secretsOmitted: omitted } : {}) };
  return { name: `${terminal.id}.corvanto-terminal.json`, text: JSON.stringify(doc, null, 2) };
}

/**
 * A terminal file read into the list: it replaces the terminal `replacing` names (keeping its id
 * and owner) or is added under an id made from its label. Warnings say what the file could not
 * carry; nothing is saved until the tab is.
 */
export function importTerminal(text: string, payments: Payments, replacing?: string): { payments: Payments; warnings: string[] } | { error: string } {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { error: translate('corvanto.payments_rules.not_json') };
  }
  if (!isRecord(doc)) return { error: 'that file does not contain a payment terminal' };
  if (doc.kind !== 'corvanto.payment-terminal') return { error: 'that file is not a Corvanto payment terminal file' };
  if (typeof doc.version === 'number' && doc.version > 1) return { error: `that file was written by a newer version (format ${doc.version})` };
  const label = typeof doc.label === 'string' ? doc.label : '';
  const driver = trimmed(doc.driver) || 'manual';
  const old = payments.terminals.find((t) => t.id === replacing);
  const terminal: Terminal = {
    id: old?.id ?? idFrom(label || 'terminal', payments.terminals.map((t) => t.id)),
    label, driver, ownerDeviceId: old?.ownerDeviceId ?? 'master', settings: fileSettings(doc.settings),
  };
  const warnings: string[] = [];
  if (!DRIVERS.includes(driver)) warnings.push(`it names the "${driver}" driver, which this version does not have — the settings were kept`);
  if (Array.isArray(doc.secretsOmitted)) for (const field of doc.secretsOmitted) if (typeof field === 'string') warnings.push(`${field} was not included in the file and has to be typed here`);
  const terminals = old ? payments.terminals.map((t) => (t.id === old.id ? terminal : t)) : [...payments.terminals, terminal];
  return { payments: { ...payments, terminals }, warnings };
}
