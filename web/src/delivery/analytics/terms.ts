// The venue's own inputs to the analytics: the commission terms from its contracts
// ("intake.commissionTerms") and the campaigns it declares ("intake.campaigns"), read leniently
// (what breaks a rule is dropped) and written back whole; and the percentages staff type.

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

const DATE = /^\d{4}-\d{2}-\d{2}$/;
export function isCalendarDay(text: unknown): text is string {
  if (typeof text !== 'string' || !DATE.test(text)) return false;
  const d = new Date(`${text}T00:00:00Z`);
  return !Number.isNaN(d.getTime()) && d.toISOString().slice(0, 10) === text;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isBase = (v: unknown): v is CommissionBase => BASES.some((b) => b === v);
const wholeAtLeastZero = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v >= 0;

function readOneTerms(v: unknown): CommissionTerms | null {
  if (!isObject(v)) return null;
  const { from, rateBp, base, vatOnCommissionBp, perOrderMinor, pickupRateBp, note } = v;
  if (!isCalendarDay(from) || !wholeAtLeastZero(rateBp) || !isBase(base)) return null;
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
    if (!isCalendarDay(v.from) || !isCalendarDay(v.to) || v.from > v.to) continue;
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
