// The venue's own inputs to the analytics: the commission terms from its contracts
// ("intake.commissionTerms") and the campaigns it declares ("intake.campaigns"), read leniently
// (what breaks a rule is dropped) and written back whole; and the percentages staff type.
import { isCalendarDate } from '../../format/calendar-date';

export type CommissionBase = 'basketBeforeCampaigns' | 'basket' | 'basketNetOfVat';
export const BASES: CommissionBase[] = ['basketBeforeCampaigns', 'basket', 'basketNetOfVat'];

export type CommissionTerms = {
  from: string;
  rateBp: number;
  base: CommissionBase;
  vatOnCommissionBp: number;
  perOrderMinor: number;
  pickupRateBp?: number;
  note?: string;
};
export type TermsByListing = Record<string, CommissionTerms[]>;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isBase = (v: unknown): v is CommissionBase => BASES.some((b) => b === v);
const wholeAtLeastZero = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v >= 0;

function readOneTerms(v: unknown): CommissionTerms | null {
  if (!isObject(v)) return null;
  const { from, rateBp, base, vatOnCommissionBp, perOrderMinor, pickupRateBp, note } = v;
  if (!isCalendarDate(from) || !wholeAtLeastZero(rateBp) || !isBase(base)) return null;
  if (!wholeAtLeastZero(vatOnCommissionBp) || !wholeAtLeastZero(perOrderMinor)) return null;
  if (pickupRateBp !== undefined && !wholeAtLeastZero(pickupRateBp)) return null;
  if (note !== undefined && (typeof note !== 'string' || note === '')) return null;
  const terms: CommissionTerms = { from, rateBp, base, vatOnCommissionBp, perOrderMinor };
  if (pickupRateBp !== undefined) terms.pickupRateBp = pickupRateBp;
  if (note !== undefined) terms.note = note;
  return terms;
}

export function readCommissionTerms(value: unknown): TermsByListing {
  if (!isObject(value)) return {};
  const out: TermsByListing = {};
  for (const [key, list] of Object.entries(value)) {
    if (!Array.isArray(list)) continue;
    const kept = list.map(readOneTerms).filter((t): t is CommissionTerms => t !== null).sort((a, b) => a.from.localeCompare(b.from));
    if (kept.length > 0) out[key] = kept;
  }
  return out;
}

/** The last terms whose first date is on or before the business date. */
export function termsFor(all: TermsByListing, listingKey: string, businessDate: string): CommissionTerms | null {
  let found: CommissionTerms | null = null;
  for (const terms of all[listingKey] ?? []) if (terms.from <= businessDate) found = terms;
  return found;
}

/** The listing's list with `terms` in place of the entry of the same date, by date. */
export function withTerms(list: readonly CommissionTerms[], terms: CommissionTerms): CommissionTerms[] {
  return [...list.filter((t) => t.from !== terms.from), terms].sort((a, b) => a.from.localeCompare(b.from));
}

/** The whole setting with one listing's list replaced; an empty list removes the key. */
export function replaceListingTerms(all: TermsByListing, listingKey: string, list: readonly CommissionTerms[]): TermsByListing {
  const out = { ...all };
  if (list.length === 0) delete out[listingKey];
  else out[listingKey] = [...list];
  return out;
}

// ---- percentages --------------------------------------------------------------------------------

/** A typed percentage in basis points: up to three digits, a point or comma and up to two decimals, at most 100 %. */
export function parsePercent(typed: string): number | null {
  const m = /^(\d{1,3})(?:\.(\d{1,2}))?$/.exec(typed.trim().replace(',', '.'));
  if (!m) return null;
  const bp = Number(m[1]) * 100 + Number((m[2] ?? '').padEnd(2, '0') || '0');
  return bp > 10000 ? null : bp;
}

/** Basis points as a percentage with at most two decimals, a trailing zero dropped. */
export function formatPercentBp(bp: number): string {
  const whole = Math.trunc(bp / 100);
  const cents = Math.abs(bp % 100);
  if (cents === 0) return `${bp < 0 && whole === 0 ? '-' : ''}${whole}`;
  return `${bp < 0 && whole === 0 ? '-' : ''}${whole}.${String(cents).padStart(2, '0').replace(/0$/, '')}`;
}

// ---- declared campaigns -------------------------------------------------------------------------

export type DeclaredCampaign = {
  id: string;
  listingKey: string;
  from: string;
  to: string;
  weekdays: number[];
  startHour?: number;
  endHour?: number;
  description: string;
};

const hourOk = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 24;

export function readCampaigns(value: unknown): DeclaredCampaign[] {
  if (!Array.isArray(value)) return [];
  const out: DeclaredCampaign[] = [];
  for (const v of value) {
    if (!isObject(v) || typeof v.id !== 'string' || typeof v.listingKey !== 'string' || !v.listingKey.includes('::')) continue;
    if (!isCalendarDate(v.from) || !isCalendarDate(v.to) || v.from > v.to) continue;
    const weekdays = [...new Set(Array.isArray(v.weekdays) ? v.weekdays.filter((d): d is number => Number.isInteger(d) && d >= 0 && d <= 6) : [])].sort((a, b) => a - b);
    const campaign: DeclaredCampaign = { id: v.id, listingKey: v.listingKey, from: v.from, to: v.to, weekdays, description: typeof v.description === 'string' ? v.description : '' };
    if (hourOk(v.startHour) && hourOk(v.endHour) && v.startHour < v.endHour) {
      campaign.startHour = v.startHour;
      campaign.endHour = v.endHour;
    }
    out.push(campaign);
  }
  return out;
}

// ---- the dialogs' forms -------------------------------------------------------------------------

export type ListingChoice = { key: string; label: string };

/**
 * The listings terms or a campaign can be entered for: the listing rows, the bridge venues the
 * report rows name and the keys that already have terms, each once, sorted by label.
 */
export function listingChoices(
  listings: readonly { bridgeVenueId: string; platform: string; name: string }[],
  reportRows: readonly { bridgeVenueId: string | null; platform: string }[],
  terms: TermsByListing,
  platformLabel: (platform: string) => string,
): ListingChoice[] {
  const found = new Map<string, string>();
  const add = (key: string, platform: string, name: string) => {
    if (!found.has(key)) found.set(key, `${platformLabel(platform)} · ${name}`);
  };
  for (const l of listings) add(`${l.bridgeVenueId}::${l.platform}`, l.platform, l.name);
  for (const r of reportRows) if (r.bridgeVenueId) add(`${r.bridgeVenueId}::${r.platform}`, r.platform, r.bridgeVenueId);
  for (const key of Object.keys(terms)) {
    const at = key.indexOf('::');
    if (at > 0) add(key, key.slice(at + 2), key.slice(0, at));
  }
  return [...found].map(([key, label]) => ({ key, label })).sort((a, b) => a.label.localeCompare(b.label));
}

export type TermsForm = { from: string; rate: string; base: CommissionBase; vat: string; fee: string; pickup: string; note: string };
export type TermsFault = 'from' | 'rate' | 'vat' | 'fee' | 'pickup';

/** The terms typed into the form, or the first field that does not read. `parseFee` reads money (undefined: unreadable). */
export function readTermsForm(form: TermsForm, today: string, parseFee: (text: string) => number | undefined): { terms: CommissionTerms } | { fault: TermsFault } {
  if (!isCalendarDate(form.from) || form.from > today) return { fault: 'from' };
  const rateBp = parsePercent(form.rate);
  if (rateBp === null) return { fault: 'rate' };
  const vatOnCommissionBp = form.vat.trim() === '' ? 0 : parsePercent(form.vat);
  if (vatOnCommissionBp === null) return { fault: 'vat' };
  const fee = form.fee.trim() === '' ? 0 : parseFee(form.fee.trim());
  if (fee === undefined || !Number.isSafeInteger(fee) || fee < 0) return { fault: 'fee' };
  const pickup = form.pickup.trim() === '' ? undefined : parsePercent(form.pickup);
  if (pickup === null) return { fault: 'pickup' };
  const terms: CommissionTerms = { from: form.from, rateBp, base: form.base, vatOnCommissionBp, perOrderMinor: fee };
  if (pickup !== undefined) terms.pickupRateBp = pickup;
  const note = form.note.trim();
  if (note !== '') terms.note = note;
  return { terms };
}

/** The stored document with the listing's list changed by `change`, read from what is stored now. */
export function changeListingTerms(stored: unknown, listingKey: string, change: (list: CommissionTerms[]) => CommissionTerms[]): TermsByListing {
  const all = readCommissionTerms(stored);
  return replaceListingTerms(all, listingKey, change(all[listingKey] ?? []));
}

export type CampaignForm = { listingKey: string; description: string; from: string; to: string; weekdays: readonly number[]; startHour: number | null; endHour: number | null };
export type CampaignFault = 'listing' | 'description' | 'dates' | 'hours';

export function readCampaignForm(form: CampaignForm, id: string): { campaign: DeclaredCampaign } | { fault: CampaignFault } {
  if (!form.listingKey.includes('::')) return { fault: 'listing' };
  const description = form.description.trim();
  if (description === '') return { fault: 'description' };
  if (!isCalendarDate(form.from) || !isCalendarDate(form.to) || form.from > form.to) return { fault: 'dates' };
  const campaign: DeclaredCampaign = {
    id, listingKey: form.listingKey, from: form.from, to: form.to, weekdays: [...new Set(form.weekdays)].filter((d) => d >= 0 && d <= 6).sort((a, b) => a - b), description,
  };
  if (form.startHour !== null) {
    if (form.endHour === null || form.endHour <= form.startHour) return { fault: 'hours' };
    campaign.startHour = form.startHour;
    campaign.endHour = form.endHour;
  }
  return { campaign };
}

/** The stored list with the campaign appended; what is stored stays as it is. */
export const withCampaign = (stored: unknown, campaign: DeclaredCampaign): unknown[] => [...(Array.isArray(stored) ? stored : []), campaign];

/** The stored list without the campaign of that id. */
export const withoutCampaign = (stored: unknown, id: string): unknown[] =>
  (Array.isArray(stored) ? stored : []).filter((c) => !(isObject(c) && c.id === id));
