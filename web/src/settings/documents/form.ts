// The documents tab's six values as one form: taken as the engine reads them (a member of the wrong
// form left out, the rest kept), edited as plain objects, and written back together. Switches that
// are off are stored absent where printing reads absence as off.
import { foldText, type Charset } from '../../documents/roll';
import type { ProfileRuleDoc, SettingsRead } from '../../generated/records';

type Json = Record<string, unknown>;
export type Rule = ProfileRuleDoc;
export type Profile = Json & { id: string; name: string };
export type DocumentsForm = { receipt: Json; profiles: Profile[]; assign: Rule[]; kitchen: Json; bagSlip: Json; reports: Json };

export const DOCUMENT_KEYS = {
  receipt: 'receipt', profiles: 'documents.profiles', assign: 'documents.assign', kitchen: 'documents.kitchen', bagSlip: 'documents.bagSlip', reports: 'documents.reports',
} as const satisfies Record<keyof DocumentsForm, string>;

const isJson = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);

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
export const FORM_PARTS: readonly (keyof DocumentsForm)[] = ['receipt', 'profiles', 'assign', 'kitchen', 'bagSlip', 'reports'];
export const saveEntries = (form: DocumentsForm): [string, string][] => FORM_PARTS.map((key) => [DOCUMENT_KEYS[key], JSON.stringify(form[key])]);

export const sameForm = (a: DocumentsForm, b: DocumentsForm) => JSON.stringify(saveEntries(a)) === JSON.stringify(saveEntries(b));

export function problemsOf(form: DocumentsForm): string[] {
  return form.profiles.some((p) => p.name.trim() === '') ? ['every document profile needs a name \u2014 it appears in the Bill dialog\u2019s picker'] : [];
}

const TEMPLATE_KEYS = ['headerLines', 'footerLines', 'logo', 'logoRef', 'locale'] as const;

/** A new profile: a fresh id, no name, and the default template's lines, logo and language. */
export function addProfile(form: DocumentsForm, id: string): DocumentsForm {
  const profile: Profile = { id, name: '' };
  for (const key of TEMPLATE_KEYS) if (form.receipt[key] !== undefined) profile[key] = structuredClone(form.receipt[key]);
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

/** A switch that is off is stored absent. */
export function withSwitch(value: Json, key: string, on: boolean): Json {
  const { [key]: _drop, ...rest } = value;
  return on ? { ...rest, [key]: true } : rest;
}

/** A value that equals its default is stored absent. */
export function withChoice(value: Json, key: string, chosen: unknown, absentWhen: unknown = ''): Json {
  const { [key]: _drop, ...rest } = value;
  return chosen === absentWhen || chosen === undefined ? rest : { ...rest, [key]: chosen };
}

/** What a title turns into on a printer with the character set: its folded text, or nothing at all. */
export function foldedTitle(title: string, charset: Charset): string | null {
  const folded = foldText(title, charset).trim();
  return /[\p{L}\p{N}]/u.test(folded) ? folded : null;
}

/** A page template's layout with one setting changed; a value equal to its default is stored absent. */
export function withLayout(template: Json, key: string, value: unknown, fallback: unknown): Json {
  const layout = isJson(template.pageLayout) ? template.pageLayout : {};
  return { ...template, pageLayout: withChoice(layout, key, value, fallback) };
}

/** The accounts a bill prints after one is ticked or unticked: all of them ticked is the key absent. */
export function tickAccount(template: Json, all: readonly string[], id: string, on: boolean): Json {
  const layout = isJson(template.pageLayout) ? template.pageLayout : {};
  const now = Array.isArray(layout.paymentAccountIds) ? layout.paymentAccountIds.filter((x): x is string => typeof x === 'string') : [...all];
  const next = all.filter((a) => (a === id ? on : now.includes(a)));
  const { paymentAccountIds: _drop, ...rest } = layout;
  return { ...template, pageLayout: next.length === all.length ? rest : { ...rest, paymentAccountIds: next } };
}

/** "Payment due in": a positive whole number of days, rounded down; anything else is none. */
export function dueDaysOf(text: string): number | undefined {
  const n = Number(text.trim().replace(',', '.'));
  return text.trim() !== '' && Number.isFinite(n) && n >= 1 ? Math.floor(n) : undefined;
}
