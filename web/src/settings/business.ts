// The "Business details" tab: the venue identity as a form (name, country, currency, zone, legal
// entity and bank accounts, addresses), the document a form builds, the IBAN check beside an
// account, and the summary line of an address.
import { isRecord } from './catalog-walk';
import type { CurrencyChange } from './currency';
import { currencyDigits, type LocalVenue } from './identity';
import { normaliseOpeningHours } from '../venue/hours';

export type Address = { line1: string; line2: string; city: string; postcode: string; region: string; instructions: string; phone: string };
export type Account = { id: string; label: string; bankName: string; account: string; currency: string; extra: string };
export type BusinessForm = {
  venueName: string;
  currency: string;
  country: string;
  timezone: string;
  trading: Address;
  deliveries: Address;
  separateDeliveries: boolean;
  legalName: string;
  companyId: string;
  registeredAddress: string;
  phone: string;
  vatPayer: boolean;
  accounts: Account[];
  /** What the tab does not edit, carried unchanged. */
  carried: LocalVenue;
};

const ADDRESS_FIELDS = ['line1', 'line2', 'city', 'postcode', 'region', 'instructions', 'phone'] as const;
const text = (value: unknown) => (typeof value === 'string' ? value : '');

function addressOf(stored: unknown): Address {
  const doc = isRecord(stored) ? stored : {};
  return { line1: text(doc.line1), line2: text(doc.line2), city: text(doc.city), postcode: text(doc.postcode), region: text(doc.region), instructions: text(doc.instructions), phone: text(doc.phone) };
}

export const emptyAddress = (): Address => addressOf(undefined);

export function formOf(identity: LocalVenue): BusinessForm {
  const addresses = isRecord(identity.addresses) ? identity.addresses : {};
  const legal = isRecord(identity.legalEntity) ? identity.legalEntity : {};
  const accounts = Array.isArray(legal.paymentAccounts) ? legal.paymentAccounts.filter(isRecord) : [];
  return {
    venueName: identity.venueName,
    currency: identity.currency,
    country: identity.country ?? '',
    timezone: identity.timezone ?? '',
    trading: addressOf(addresses.trading),
    deliveries: addressOf(addresses.deliveries),
    separateDeliveries: addresses.deliveries !== undefined,
    legalName: text(legal.name),
    companyId: text(legal.companyId),
    registeredAddress: text(legal.address),
    phone: text(legal.phone),
    vatPayer: legal.vatPayer !== false,
    accounts: accounts.map((a) => ({ id: text(a.id), label: text(a.label), bankName: text(a.bankName), account: text(a.account), currency: text(a.currency), extra: text(a.extra) })),
    carried: identity,
  };
}

/** A new bank account in the form's currency, with a fresh short id. */
export function newAccount(currency: string, uuid: string = crypto.randomUUID()): Account {
  return { id: uuid.split('-')[0] ?? uuid, label: '', bankName: '', account: '', currency, extra: '' };
}

/** An address with its empty fields left out; none when nothing is in it. */
function addressDocument(address: Address): Record<string, string> | undefined {
  const out: Record<string, string> = { line1: address.line1.trim() };
  for (const field of ADDRESS_FIELDS.slice(1)) {
    const value = field === 'region' ? address[field].trim().toUpperCase() : address[field].trim();
    if (value) out[field] = value;
  }
  return Object.values(out).some((v) => v !== '') ? out : undefined;
}

function accountDocument(account: Account): Record<string, string> | undefined {
  if (account.account.trim() === '' && account.bankName.trim() === '') return undefined;
  const out: Record<string, string> = { id: account.id };
  const kept = (key: 'label' | 'bankName' | 'currency' | 'extra', value: string) => {
    if (value) out[key] = value;
  };
  kept('label', account.label.trim());
  kept('bankName', account.bankName.trim());
  out.account = account.account.trim();
  kept('currency', account.currency.trim().toUpperCase());
  kept('extra', account.extra.trim());
  return out;
}

/** The document the form describes, its members in the order the tab writes them. */
export function documentOf(form: BusinessForm): LocalVenue {
  const { carried } = form;
  const doc: LocalVenue = { venueName: form.venueName.trim(), currency: form.currency.trim().toUpperCase(), brands: carried.brands.map((b) => ({ slug: b.slug, name: b.name.trim() })), vatRateBp: carried.vatRateBp };
  const country = form.country.trim().toUpperCase();
  const timezone = form.timezone.trim();
  const ordered: LocalVenue = { venueName: doc.venueName, currency: doc.currency, ...(country ? { country } : {}), ...(timezone ? { timezone } : {}), brands: doc.brands, vatRateBp: doc.vatRateBp };
  if (carried.channels !== undefined) ordered.channels = carried.channels;
  if (carried.dayparts !== undefined) ordered.dayparts = carried.dayparts;
  if (carried.businessDateRolloverHour !== undefined) ordered.businessDateRolloverHour = carried.businessDateRolloverHour;
  if (carried.openingHours !== undefined) ordered.openingHours = carried.openingHours;
  const legal: Record<string, unknown> = {};
  for (const [key, value] of [['name', form.legalName], ['companyId', form.companyId], ['address', form.registeredAddress], ['phone', form.phone]] as const) {
    if (value.trim()) legal[key] = value.trim();
  }
  legal.vatPayer = form.vatPayer;
  const accounts = form.accounts.map(accountDocument).filter((a): a is Record<string, string> => a !== undefined);
  if (accounts.length > 0) legal.paymentAccounts = accounts;
  ordered.legalEntity = legal;
  const trading = addressDocument(form.trading);
  const deliveries = form.separateDeliveries ? addressDocument(form.deliveries) : undefined;
  if (trading || deliveries) ordered.addresses = { ...(trading ? { trading } : {}), ...(deliveries ? { deliveries } : {}) };
  return ordered;
}

/** The document a save writes: the form's, with the brands and the VAT rate this tab does not edit kept as stored. */
export function savedDocument(form: BusinessForm, stored: LocalVenue | null): LocalVenue {
  const doc = documentOf(form);
  return stored ? { ...doc, brands: stored.brands, vatRateBp: stored.vatRateBp } : doc;
}

/** "IBAN checksum verified." for a good one, the warning for a bad one, nothing for text that is no IBAN. */
export function ibanRemark(typed: string): 'verified' | 'mismatch' | null {
  const iban = typed.replace(/\s+/g, '').toUpperCase();
  if (!/^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/.test(iban)) return null;
  const digits = (iban.slice(4) + iban.slice(0, 4)).replace(/[A-Z]/g, (letter) => String(letter.charCodeAt(0) - 55));
  let remainder = 0;
  for (let at = 0; at < digits.length; at += 7) remainder = Number(`${remainder}${digits.slice(at, at + 7)}`) % 97;
  return remainder === 1 ? 'verified' : 'mismatch';
}

/** An address as one line: its parts joined by ", ", then " — " and the instructions. */
export function addressLine(address: Address): string {
  const parts = [address.line1, address.line2, address.city, address.postcode, address.region.toUpperCase()].map((p) => p.trim()).filter(Boolean);
  const instructions = address.instructions.trim();
  return parts.join(', ') + (instructions ? ` — ${instructions}` : '');
}

/** The mismatch line when the zone is not one of the country's (and the country's zones are known). */
export function zoneMismatch(zone: string, country: { code: string; name: string } | null, zones: readonly string[]): string | null {
  if (!country || zone === '' || zones.length === 0 || zones.includes(zone)) return null;
  const shown = `Times on this terminal — the trading day, opening hours, receipts and platform ready-by times — are shown in ${zone} time.`;
  return zones.length === 1
    ? `${zone} is not a timezone of ${country.name}, whose timezone is ${zones[0]}. ${shown}`
    : `${zone} is not one of ${country.name}’s timezones. ${shown}`;
}

/** The stored "venue.local", or none when it is absent, not JSON or has no list of brands. */
export function storedIdentity(stored: string | null): LocalVenue | null {
  let doc: unknown;
  try {
    doc = stored && stored.trim() !== '' ? JSON.parse(stored) : null;
  } catch {
    return null;
  }
  if (!isRecord(doc) || !Array.isArray(doc.brands)) return null;
  const identity: LocalVenue = {
    venueName: text(doc.venueName),
    currency: text(doc.currency),
    brands: doc.brands.filter(isRecord).map((b) => ({ slug: text(b.slug), name: text(b.name) })),
    vatRateBp: typeof doc.vatRateBp === 'number' ? doc.vatRateBp : 0,
  };
  if (typeof doc.country === 'string') identity.country = doc.country;
  if (typeof doc.timezone === 'string') identity.timezone = doc.timezone;
  if (Array.isArray(doc.channels)) identity.channels = doc.channels.filter((c): c is string => typeof c === 'string');
  if (Array.isArray(doc.dayparts)) identity.dayparts = doc.dayparts;
  if (Array.isArray(doc.openingHours)) identity.openingHours = normaliseOpeningHours(doc.openingHours);
  if (typeof doc.businessDateRolloverHour === 'number') identity.businessDateRolloverHour = doc.businessDateRolloverHour;
  if (isRecord(doc.legalEntity)) identity.legalEntity = doc.legalEntity;
  if (isRecord(doc.addresses)) identity.addresses = doc.addresses;
  return identity;
}

/**
 * The currency change a save made, for the offer to convert the stored amounts: only on a venue
 * whose stored document had a currency, and only when the code changed (in upper case).
 */
export function currencyChangeOf(stored: LocalVenue | null, saved: LocalVenue, oldDigits: string | null): CurrencyChange | null {
  const from = stored?.currency.trim().toUpperCase() ?? '';
  const to = saved.currency.trim().toUpperCase();
  if (from === '' || from === to) return null;
  const digits = Number(oldDigits?.trim());
  return { fromCurrency: from, toCurrency: to, fromDigits: Number.isInteger(digits) && digits >= 0 && digits <= 4 ? digits : currencyDigits(from), toDigits: currencyDigits(to) };
}
