// The "Business details" tab: the venue identity as a form (name, country, currency, zone, legal
// entity and bank accounts, addresses), the document a form builds, the IBAN check beside an
// account, and the summary line of an address.
import type { CurrencyChange } from './currency';
import type { LegalEntityDocInput, VenueAddressDoc, VenueAddressesDoc } from '../generated/records';
import { currencyDigits, type VenueIdentity } from './identity';
import { translate } from '../i18n/i18n';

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
  carried: VenueIdentity;
};

const ADDRESS_FIELDS = ['line1', 'line2', 'city', 'postcode', 'region', 'instructions', 'phone'] as const;

function addressOf(stored: VenueAddressDoc | null | undefined): Address {
  const doc = stored ?? {};
  return { line1: doc.line1 ?? '', line2: doc.line2 ?? '', city: doc.city ?? '', postcode: doc.postcode ?? '', region: doc.region ?? '', instructions: doc.instructions ?? '', phone: doc.phone ?? '' };
}

export const emptyAddress = (): Address => addressOf(undefined);

export function formOf(identity: VenueIdentity): BusinessForm {
  const addresses = identity.addresses ?? {};
  const legal = identity.legalEntity ?? {};
  return {
    venueName: identity.venueName,
    currency: identity.currency,
    country: identity.country ?? '',
    timezone: identity.timezone ?? '',
    trading: addressOf(addresses.trading),
    deliveries: addressOf(addresses.deliveries),
    separateDeliveries: addresses.deliveries !== undefined && addresses.deliveries !== null,
    legalName: legal.name ?? '',
    companyId: legal.companyId ?? '',
    registeredAddress: legal.address ?? '',
    phone: legal.phone ?? '',
    vatPayer: legal.vatPayer !== false,
    accounts: (legal.paymentAccounts ?? []).map((a) => ({ id: a.id, label: a.label ?? '', bankName: a.bankName ?? '', account: a.account ?? '', currency: a.currency ?? '', extra: a.extra ?? '' })),
    carried: identity,
  };
}

/** A new bank account in the form's currency, with a fresh short id. */
export function newAccount(currency: string, uuid: string = crypto.randomUUID()): Account {
  return { id: uuid.split('-')[0] ?? uuid, label: '', bankName: '', account: '', currency, extra: '' };
}

/** An address with its empty fields left out; none when nothing is in it. */
function addressDocument(address: Address): VenueAddressDoc | undefined {
  const out: VenueAddressDoc & Record<string, string> = { line1: address.line1.trim() };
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
export function documentOf(form: BusinessForm): VenueIdentity {
  const { carried } = form;
  const country = form.country.trim().toUpperCase();
  const timezone = form.timezone.trim();
  const ordered: VenueIdentity = {
    venueName: form.venueName.trim(), currency: form.currency.trim().toUpperCase(), ...(country ? { country } : {}), ...(timezone ? { timezone } : {}),
    brands: carried.brands.map((b) => ({ slug: b.slug, name: b.name.trim() })), vatRateBp: carried.vatRateBp,
  };
  if (carried.channels) ordered.channels = carried.channels;
  if (carried.dayparts) ordered.dayparts = carried.dayparts;
  if (carried.businessDateRolloverHour !== undefined && carried.businessDateRolloverHour !== null) ordered.businessDateRolloverHour = carried.businessDateRolloverHour;
  if (carried.openingHours) ordered.openingHours = carried.openingHours;
  const legal: LegalEntityDocInput = {};
  for (const [key, value] of [['name', form.legalName], ['companyId', form.companyId], ['address', form.registeredAddress], ['phone', form.phone]] as const) {
    if (value.trim()) legal[key] = value.trim();
  }
  legal.vatPayer = form.vatPayer;
  const accounts = form.accounts.map(accountDocument).filter((a): a is Record<string, string> & { id: string } => a !== undefined);
  if (accounts.length > 0) legal.paymentAccounts = accounts;
  // The names other documents print in other languages are not this tab's to edit: kept.
  const translations = carried.legalEntity?.translations;
  if (translations && Object.keys(translations).length > 0) legal.translations = translations;
  ordered.legalEntity = legal;
  const trading = addressDocument(form.trading);
  const deliveries = form.separateDeliveries ? addressDocument(form.deliveries) : undefined;
  if (trading || deliveries) ordered.addresses = { ...(trading ? { trading } : {}), ...(deliveries ? { deliveries } : {}) } satisfies VenueAddressesDoc;
  return ordered;
}

/** The document a save writes: the form's, with the brands and the VAT rate this tab does not edit kept as stored. */
export function savedDocument(form: BusinessForm, stored: VenueIdentity | null): VenueIdentity {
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
  const shown = translate('corvanto.business.zone_shown', { zone });
  return zones.length === 1
    ? `${zone} is not a timezone of ${country.name}, whose timezone is ${zones[0]}. ${shown}`
    : `${zone} is not one of ${country.name}’s timezones. ${shown}`;
}

/**
 * The currency change a save made, for the offer to convert the stored amounts: only on a venue
 * whose stored document had a currency, and only when the code changed (in upper case).
 */
export function currencyChangeOf(stored: VenueIdentity | null, saved: VenueIdentity, oldDigits: number | null): CurrencyChange | null {
  const from = stored?.currency.trim().toUpperCase() ?? '';
  const to = saved.currency.trim().toUpperCase();
  if (from === '' || from === to) return null;
  return { fromCurrency: from, toCurrency: to, fromDigits: oldDigits ?? currencyDigits(from), toDigits: currencyDigits(to) };
}
