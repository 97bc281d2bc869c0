// The documents tab's six values as one form: taken as the engine reads them (a member of the wrong
// form left out, the rest kept), edited in their own types, and written back together. A member
// left undefined is stored absent: switches that are off where printing reads absence as off, and
// choices at their default.
import { foldText, type Charset } from '../../documents/roll';
import type {
  BagSlipDocInput, DocumentProfileDocInput, KitchenTicketDocInput, PageLayoutDocInput, ProfileRuleDocInput, ReceiptDocumentInput,
  RegisterReportsDocInput, SettingsRead,
} from '../../generated/records';
import type { IntakeBoard } from '../../intake/board';
import type { SettingEntry } from '../../platform/settings';

export type Rule = ProfileRuleDocInput;
/** How a receipt and bill print: what the default template and every profile hold. */
export type Template = Omit<ReceiptDocumentInput, 'numbering' | 'printOnClose' | 'printRefund'>;
export type Profile = DocumentProfileDocInput & { name: string };
export type DocumentsForm = {
  receipt: ReceiptDocumentInput; profiles: Profile[]; assign: Rule[]; kitchen: KitchenTicketDocInput; bagSlip: BagSlipDocInput; reports: RegisterReportsDocInput;
};

/** The keys the form is read from, as the engine reads them. */
export const FORM_KEYS = ['receipt', 'documents.profiles', 'documents.assign', 'documents.kitchen', 'documents.bagSlip', 'documents.reports'] as const;

export function formOf(read: Pick<SettingsRead, (typeof FORM_KEYS)[number]>): DocumentsForm {
  return {
    receipt: { ...read.receipt },
    profiles: (read['documents.profiles'] ?? []).map((p) => ({ ...p, name: p.name ?? '' })),
    assign: [...(read['documents.assign'] ?? [])],
    kitchen: { ...read['documents.kitchen'] },
    bagSlip: { ...read['documents.bagSlip'] },
    reports: { ...read['documents.reports'] },
  };
}

/** One entry per value, all six in one write. */
export const saveEntries = (form: DocumentsForm): SettingEntry[] => [
  ['receipt', form.receipt], ['documents.profiles', form.profiles], ['documents.assign', form.assign],
  ['documents.kitchen', form.kitchen], ['documents.bagSlip', form.bagSlip], ['documents.reports', form.reports],
];

export const sameForm = (a: DocumentsForm, b: DocumentsForm) => JSON.stringify(saveEntries(a)) === JSON.stringify(saveEntries(b));

export function problemsOf(form: DocumentsForm): string[] {
  return form.profiles.some((p) => p.name.trim() === '') ? ['every document profile needs a name \u2014 it appears in the Bill dialog\u2019s picker'] : [];
}

/** A new profile: a fresh id, no name, and the default template's lines, logo and language. */
export function addProfile(form: DocumentsForm, id: string): DocumentsForm {
  const { headerLines, footerLines, logo, logoRef, locale } = form.receipt;
  const profile: Profile = { id, name: '', ...structuredClone({ headerLines, footerLines, logo, logoRef, locale }) };
  return { ...form, profiles: [...form.profiles, profile] };
}

/** The profile goes, and every rule that picks it. */
export const deleteProfile = (form: DocumentsForm, id: string): DocumentsForm => ({
  ...form, profiles: form.profiles.filter((p) => p.id !== id), assign: form.assign.filter((r) => r.profileId !== id),
});

/** A fresh profile id that no profile has. */
export function freshProfileId(form: DocumentsForm, random: () => string = () => crypto.randomUUID().slice(0, 8)): string {
  for (;;) {
    const id = `p-${random()}`;
    if (!form.profiles.some((p) => p.id === id)) return id;
  }
}

/** Text lines as stored: one per line, trimmed at the end, empty lines dropped. */
export const linesOf = (text: string): string[] => text.split('\n').map((l) => l.trimEnd()).filter((l) => l.trim() !== '');

// The members of T that a switch sets, and those a list of lines fills.
type SwitchKey<T> = { [K in keyof T]-?: true extends T[K] ? K : never }[keyof T];
type LinesKey<T> = { [K in keyof T]-?: string[] extends T[K] ? K : never }[keyof T];

/** A switch that is off is stored absent. */
export function withSwitch<T extends object, K extends SwitchKey<T>>(value: T, key: K, on: boolean): T {
  return { ...value, [key]: on ? true : undefined };
}

/** A value that equals its default is stored absent. */
export function withChoice<T extends object, K extends keyof T>(value: T, key: K, chosen: T[K], absentWhen: T[K] | '' = ''): T {
  return { ...value, [key]: chosen === absentWhen ? undefined : chosen };
}

/** Lines typed into a box, stored one per line without the empty ones; none stored absent when asked. */
export function withLines<T extends object, K extends LinesKey<T>>(value: T, key: K, text: string, absentWhenNone = false): T {
  const lines = linesOf(text).map((l) => (absentWhenNone ? l.trim() : l));
  return { ...value, [key]: absentWhenNone && lines.length === 0 ? undefined : lines };
}

/** What a title turns into on a printer with the character set: its folded text, or nothing at all. */
export function foldedTitle(title: string, charset: Charset): string | null {
  const folded = foldText(title, charset).trim();
  return /[\p{L}\p{N}]/u.test(folded) ? folded : null;
}

/** A page template's layout with one setting changed; a value equal to its default is stored absent. */
export function withLayout<K extends keyof PageLayoutDocInput>(template: Template, key: K, value: PageLayoutDocInput[K], fallback: PageLayoutDocInput[K]): Template {
  return { ...template, pageLayout: withChoice(template.pageLayout ?? {}, key, value, fallback) };
}

/** The accounts a bill prints after one is ticked or unticked: all of them ticked is the key absent. */
export function tickAccount(template: Template, all: readonly string[], id: string, on: boolean): Template {
  const layout = template.pageLayout ?? {};
  const now = layout.paymentAccountIds ?? all;
  const next = all.filter((a) => (a === id ? on : now.includes(a)));
  return { ...template, pageLayout: { ...layout, paymentAccountIds: next.length === all.length ? undefined : next } };
}

/** "Payment due in": a positive whole number of days, rounded down; anything else is none. */
export function dueDaysOf(text: string): number | undefined {
  const n = Number(text.trim().replace(',', '.'));
  return text.trim() !== '' && Number.isFinite(n) && n >= 1 ? Math.floor(n) : undefined;
}

/**
 * The listings a rule can name: the venues the order bridge connects (the running intake's, else
 * those it last read), each by the name its listings carry and the platforms it is on.
 */
export function listingChoices(board: Pick<IntakeBoard, 'expected' | 'listings'>, label: (platform: string) => string): { value: string; label: string }[] {
  const ids = board.expected ?? Object.keys(board.listings);
  return [...new Set(ids)].map((id) => {
    const read = board.listings[id];
    const platforms = read && 'platforms' in read ? read.platforms : [];
    const name = platforms.map((l) => l.venueName?.trim()).find((n) => n) ?? id;
    const on = [...new Set(platforms.map((l) => label(l.platform)))];
    return { value: id, label: on.length > 0 ? `${name} (${on.join(', ')})` : name };
  });
}
