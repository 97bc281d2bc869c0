// The customer form's rules: the form a customer opens with, the fields as sent, the identity
// number check, what a text typed into an empty search may start a new customer as, the name an
// erasure is confirmed with, and the list's paging.
import type { CustomerFields, CustomerFieldsInput } from '../generated/records';
import { checkVatNumber, customRuleMatches, compactNumber, nationalRule, type CustomerKind } from '../id-documents';

export type { CustomerKind };
export const KINDS: readonly CustomerKind[] = ['individual', 'company'];

/** Every member of the fields as text, as the form holds them. */
export type CustomerForm = { [K in keyof CustomerFieldsInput]-?: string };

const MEMBERS: readonly (keyof CustomerForm)[] = [
  'kind', 'country', 'groupId', 'displayName', 'legalName', 'legalNameIntl', 'idNumber', 'vatNumber', 'vatTreatment',
  'vatExemptBasis', 'vatExemptReference', 'vatPayer', 'phone', 'email', 'address', 'contactPerson', 'contactPhone', 'note', 'birthDate',
];

export type FormDefaults = { defaultKind: CustomerKind; venueCountry: string | null };

const isKind = (kind: unknown): kind is CustomerKind => kind === 'individual' || kind === 'company';

/**
 * The form of a stored customer, or of a new one from a seed (a suggestion or a scanned document)
 * and the venue's defaults.
 */
export function formFor(stored: CustomerFields | null, seed: Partial<CustomerFieldsInput> | null, defaults: FormDefaults): CustomerForm {
  const form: CustomerForm = {
    kind: '', country: '', groupId: '', displayName: '', legalName: '', legalNameIntl: '', idNumber: '', vatNumber: '', vatTreatment: '',
    vatExemptBasis: '', vatExemptReference: '', vatPayer: '', phone: '', email: '', address: '', contactPerson: '', contactPhone: '', note: '', birthDate: '',
  };
  for (const member of MEMBERS) {
    const value = stored ? stored[member] : seed?.[member];
    if (typeof value === 'string') form[member] = value;
  }
  form.kind = isKind(stored?.kind) ? stored.kind : isKind(seed?.kind) ? seed.kind : defaults.defaultKind;
  form.country = stored ? (stored.country ?? '') : (seed?.country ?? defaults.venueCountry ?? '');
  form.vatTreatment = (stored ?? seed)?.vatTreatment === 'exempt' ? 'exempt' : 'standard';
  return form;
}

/** The fields as sent: the name trimmed, every other member trimmed and left out when blank; VAT treatment only as "exempt". */
export function cleanFields(form: CustomerForm): CustomerFieldsInput {
  const fields: CustomerFieldsInput = { kind: form.kind, displayName: form.displayName.trim() };
  const exempt = form.vatTreatment === 'exempt';
  for (const member of MEMBERS) {
    if (member === 'kind' || member === 'displayName' || member === 'vatTreatment') continue;
    if (!exempt && (member === 'vatExemptBasis' || member === 'vatExemptReference')) continue;
    const value = form[member].trim();
    if (value !== '') fields[member] = value;
  }
  if (exempt) fields.vatTreatment = 'exempt';
  return fields;
}

// --- Identity numbers -----------------------------------------------------------------------

export type IdCheckMode = 'off' | 'warn' | 'require';
export type IdRule = { by: 'none' } | { by: 'country'; country: string } | { by: 'custom'; pattern: string; hint?: string };
export type IdShape = { individual?: IdRule; company?: IdRule };

/** The rule of a kind: the venue's own when it has one, else the customer's country's. */
export const ruleFor = (kind: CustomerKind, shape: IdShape, country: string): IdRule => shape[kind] ?? { by: 'country', country };

export type IdCheck = {
  state: 'missing' | 'ok' | 'mismatch';
  /** Saving is held back. */
  blocks: boolean;
  /** A mismatch that only warns. */
  warns: boolean;
  hint: string | null;
};

export function checkIdentity(number: string, kind: CustomerKind, rule: IdRule, mode: IdCheckMode): IdCheck {
  const text = number.trim();
  if (mode === 'off') return { state: text === '' ? 'missing' : 'ok', blocks: false, warns: false, hint: null };
  let state: IdCheck['state'] = text === '' ? 'missing' : 'ok';
  let hint: string | null = null;
  if (rule.by === 'custom') {
    hint = rule.hint ?? rule.pattern;
    if (state === 'ok' && !customRuleMatches(rule.pattern, text)) state = 'mismatch';
  } else if (rule.by === 'country') {
    const national = nationalRule(rule.country, kind);
    hint = national?.hint ?? null;
    if (state === 'ok' && national && !national.test(compactNumber(text))) state = 'mismatch';
  }
  const blocks = mode === 'require' && state !== 'ok';
  return { state, blocks, warns: mode === 'warn' && state === 'mismatch', hint };
}

// --- Quick creation -------------------------------------------------------------------------

export type Suggestion = { kind: CustomerKind; field: 'email' | 'idNumber' | 'vatNumber' | 'phone' | 'displayName'; seed: Partial<CustomerFieldsInput> };

export type SuggestionRules = {
  defaultKind: CustomerKind;
  mode: IdCheckMode;
  shape: IdShape;
  venueCountry: string;
  /** Whether a two-letter code names a country. */
  knownCountry: (code: string) => boolean;
};

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/u;
const NUMBER_LIKE = /^[\p{L}\p{N}][\p{L}\p{N}\s./-]{2,30}$/u;
// "Flat 5 Main Street" is an address: a word of letters standing between two spaces.
const WORD_BETWEEN_SPACES = /\s\p{L}+\s/u;
const VAT_LIKE = /^[A-Za-z]{2}[A-Za-z0-9 .-]{2,}$/u;
const PHONE = /^\+?[\d\s().-]{5,20}$/u;
const hasDigit = (text: string) => /\d/u.test(text);

const looksLikeNumber = (text: string) => NUMBER_LIKE.test(text) && hasDigit(text) && !WORD_BETWEEN_SPACES.test(text);

/** What a typed text may start a new customer as, in the order offered; nothing for a text that is none of them. */
export function suggestions(typed: string, rules: SuggestionRules): Suggestion[] {
  const text = typed.trim();
  if (text === '') return [];
  if (text.includes('@')) return EMAIL.test(text) ? [{ kind: rules.defaultKind, field: 'email', seed: { email: text } }] : [];
  const offered: Suggestion[] = [];
  for (const kind of KINDS) {
    const check = checkIdentity(text, kind, ruleFor(kind, rules.shape, rules.venueCountry), rules.mode);
    if (check.state === 'ok' && (check.hint !== null || looksLikeNumber(text))) offered.push({ kind, field: 'idNumber', seed: { kind, idNumber: text } });
  }
  if (VAT_LIKE.test(text) && hasDigit(text)) {
    const vat = checkVatNumber(text);
    if (vat.state === 'ok' && vat.country && rules.knownCountry(vat.country))
      offered.push({ kind: 'company', field: 'vatNumber', seed: { kind: 'company', vatNumber: text, country: vat.country } });
  }
  const digitCount = text.replace(/\D/gu, '').length;
  if (PHONE.test(text) && digitCount >= 6 && digitCount <= 15)
    offered.push({ kind: rules.defaultKind, field: 'phone', seed: { phone: text } });
  if (offered.length === 0 && /\p{L}/u.test(text) && !hasDigit(text))
    offered.push({ kind: rules.defaultKind, field: 'displayName', seed: { displayName: text } });
  return offered;
}

// --- Erasure ----------------------------------------------------------------------------------

const comparable = (text: string) => text.normalize('NFC').trim().replace(/\s+/gu, ' ').toLowerCase();

/** Whether the typed text confirms the guest's name: equal once normalised, trimmed, spaced and lower-cased, and not empty. */
export function confirmsName(typed: string, name: string): boolean {
  const a = comparable(typed);
  return a !== '' && a === comparable(name);
}

// --- The list ---------------------------------------------------------------------------------

export const PAGE = 50;

/** The limit after "show more": up by the smaller of a page and the rows still missing. */
export const nextLimit = (limit: number, total: number): number => limit + Math.max(0, Math.min(PAGE, total - limit));
