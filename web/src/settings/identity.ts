// The venue's own identity document ("venue.local") on a venue without a back office: composed
// from the published keys when there is none, checked, and published as one settings write of
// the document and every key the back end and the screens read.
import type { LegalEntityDoc, LegalEntityDocInput, SettingsRead, VenueIdentityDocInput } from '../generated/records';
import { readSettings } from '../platform/client';
import { writeSettingEntries, type SettingEntry } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { idFrom } from './texts';
import { translate } from '../i18n/i18n';
import { standardDigits } from '../format/money';

export type VenueBrand = { slug: string; name: string };
/** The one brand of a venue that names none, in the screen's language. */
const houseBrand = (): VenueBrand => ({ slug: 'house', name: translate('corvanto.identity_rules.house_brand') });
const DEFAULT_CHANNELS = ['dine_in', 'takeaway', 'delivery', 'bar', 'other'];
const DEFAULT_DAYPARTS = [
  { id: 'breakfast', start: '06:00', end: '12:00' },
  { id: 'lunch', start: '12:00', end: '17:00' },
  { id: 'dinner', start: '17:00', end: '23:00' },
  { id: 'late', start: '23:00', end: '06:00' },
];

const COUNTRY_CURRENCY: Readonly<Record<string, string>> = Object.freeze(Object.fromEntries(
  ('AE AED AM AMD AR ARS AT EUR AU AUD BE EUR BG EUR BH BHD CA CAD CH CHF CI XOF CL CLP CY EUR CZ CZK DE EUR DK DKK ' +
    'DO DOP EC USD EE EUR EG EGP ES EUR FI EUR FR EUR GB GBP GE GEL GR EUR HK HKD HR EUR ID IDR IE EUR IL ILS IN INR ' +
    'IT EUR JP JPY KE KES KW KWD LT EUR LU EUR LV EUR MA MAD MK MKD MT EUR MY MYR NG NGN NL EUR NO NOK NZ NZD OM OMR ' +
    'PE PEN PL PLN PT EUR PY PYG QA QAR SE SEK SG SGD SI EUR SK EUR SN XOF TW TWD TZ TZS UA UAH UG UGX US USD UY UYU ZA ZAR')
    .split(' ')
    .flatMap((word, i, words) => (i % 2 === 0 ? [[word, words[i + 1] ?? '']] : [])),
));

/** The currency a country's venues usually book in, when it is a known one. */
export function currencyOfCountry(country: string): string | null {
  const code = COUNTRY_CURRENCY[country.trim().toUpperCase()];
  return code && isKnownCurrency(code) ? code : null;
}

export const isCurrencyCode = (text: string) => /^[A-Z]{3}$/.test(text);

// The platform formats any well-formed code, so the known ones are listed.
const KNOWN_CURRENCIES: ReadonlySet<string> = new Set(
  ('AED AFN ALL AMD AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BRL BSD BTN BWP BYN BZD CAD CDF CHF CLP CNY ' +
    'COP CRC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD FKP GBP GEL GHS GIP GMD GNF GTQ GYD HKD HNL HTG HUF IDR ILS ' +
    'INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP ' +
    'MRU MUR MVR MWK MXN MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR ' +
    'SDG SEK SGD SHP SLE SOS SRD SSP STN SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD UYU UZS VES VND VUV ' +
    'WST XAF XCD XCG XOF XPF YER ZAR ZMW ZWG').split(' '),
);

/** One of the ISO 4217 codes this system books in. */
export function isKnownCurrency(code: string): boolean {
  return KNOWN_CURRENCIES.has(code);
}

/** The platform's fraction digits for a currency; 2 when it cannot tell (the formatting's own rule). */
export { standardDigits as currencyDigits };

export function identityProblems(doc: Pick<VenueIdentity, 'venueName' | 'currency' | 'vatRateBp' | 'brands'>): string[] {
  const problems: string[] = [];
  if (doc.venueName.trim() === '') problems.push(translate('corvanto.identity_rules.no_name'));
  if (!isCurrencyCode(doc.currency)) problems.push(translate('corvanto.identity_rules.currency_code'));
  else if (!isKnownCurrency(doc.currency)) problems.push(translate('corvanto.identity_rules.unknown_currency', { code: doc.currency }));
  if (!Number.isSafeInteger(doc.vatRateBp) || doc.vatRateBp < 0 || doc.vatRateBp > 10000) problems.push(translate('corvanto.identity_rules.vat_range'));
  if (doc.brands.length === 0) problems.push(translate('corvanto.identity_rules.one_brand'));
  const seen = new Set<string>();
  for (const brand of doc.brands) {
    if (brand.slug === '') problems.push(translate('corvanto.identity_rules.brand_no_id'));
    else if (seen.has(brand.slug)) problems.push(translate('corvanto.identity_rules.brand_shared_id', { id: brand.slug }));
    else if (brand.name.trim() === '') problems.push(translate('corvanto.identity_rules.brand_no_name', { id: brand.slug }));
    seen.add(brand.slug);
  }
  return problems;
}

/** A new brand's slug from its name. */
export function brandSlug(name: string, brands: readonly VenueBrand[]): string {
  return idFrom(name, brands.map((b) => b.slug), 'brand');
}

// ---- The identity as the engine reads it: the pages read "venue.local" and the published keys
// through readSettings and publish with typed entries.

/** "venue.local" as a page writes it. */
export type VenueIdentity = VenueIdentityDocInput;

/** Every key the identity is composed from or publishing depends on. */
export const IDENTITY_KEYS = [
  'venue.local', 'venue.name', 'venue.currency', 'venue.currencyDigits', 'venue.country', 'venue.timezone', 'venue.vatRateBp',
  'venue.legalEntity', 'venue.addresses', 'brands', 'openingHours', 'dayparts', 'channels', 'businessDate.rolloverHour', 'locale',
] as const;
export type IdentityRead = Pick<SettingsRead, (typeof IDENTITY_KEYS)[number]>;

/** The legal entity as stored: the members the engine answered as nothing left out. */
export function storedLegal(legal: LegalEntityDoc): LegalEntityDocInput {
  const out: LegalEntityDocInput = {};
  for (const key of ['name', 'companyId', 'address', 'phone'] as const) {
    const value = legal[key];
    if (value !== null) out[key] = value;
  }
  if (legal.vatPayer !== null) out.vatPayer = legal.vatPayer;
  const accounts = (legal.paymentAccounts ?? []).map(({ id, account, label, bankName, currency, extra }) => ({
    id, account: account ?? '', ...(label !== null ? { label } : {}), ...(bankName !== null ? { bankName } : {}),
    ...(currency !== null ? { currency } : {}), ...(extra !== null ? { extra } : {}),
  }));
  if (accounts.length > 0) out.paymentAccounts = accounts;
  if (legal.translations && Object.keys(legal.translations).length > 0) out.translations = legal.translations;
  return out;
}

/** The identity the published keys describe, as the engine reads them, for a venue with no document of its own. */
export function identityOfKeys(read: IdentityRead): VenueIdentity {
  const brands = (read.brands ?? []).map((b) => ({ slug: b.slug, name: b.name ?? '' }));
  const identity: VenueIdentity = {
    venueName: read['venue.name'] ?? '', currency: read['venue.currency'] ?? 'USD', brands: brands.length > 0 ? brands : [houseBrand()],
    vatRateBp: read['venue.vatRateBp'] ?? 0,
  };
  const legal = read['venue.legalEntity'];
  if (legal) identity.legalEntity = storedLegal(legal);
  const addresses = read['venue.addresses'];
  if (addresses && (addresses.trading || addresses.deliveries)) identity.addresses = addresses;
  if (read['venue.country']) identity.country = read['venue.country'];
  if (read['venue.timezone']) identity.timezone = read['venue.timezone'];
  if (read.openingHours?.length) identity.openingHours = read.openingHours;
  if (read.dayparts?.length) identity.dayparts = read.dayparts;
  if (read.channels?.length) identity.channels = read.channels;
  const rollover = read['businessDate.rolloverHour'];
  if (rollover !== undefined && rollover !== null) identity.businessDateRolloverHour = rollover;
  return identity;
}

/** The venue's own document, as the engine reads it, with its legal entity as stored; none when it has none. */
export function storedIdentityOf(read: IdentityRead): VenueIdentity | null {
  const stored = read['venue.local'];
  if (!stored) return null;
  const { legalEntity, ...rest } = stored;
  return legalEntity ? { ...rest, legalEntity: storedLegal(legalEntity) } : rest;
}

/** The venue's identity: its own document, else the one its published keys describe. */
export const effectiveIdentity = (read: IdentityRead): VenueIdentity => storedIdentityOf(read) ?? identityOfKeys(read);

/** The identity's keys as the engine reads them. */
export const readIdentityKeys = (): Promise<IdentityRead> => readSettings(IDENTITY_KEYS);

/** The one typed write that saves and publishes the document: "venue.local" first, then each key in its order. */
export function identityEntries(doc: VenueIdentity, published: IdentityRead): SettingEntry[] {
  const laid = { timezone: 'UTC', channels: DEFAULT_CHANNELS, dayparts: DEFAULT_DAYPARTS, businessDateRolloverHour: 6, ...doc };
  const currency = published['venue.currency'] ?? null;
  const currencyChanges = currency !== laid.currency;
  const entries: SettingEntry[] = [
    ['venue.local', doc],
    ['venue.name', laid.venueName],
    ['venue.timezone', laid.timezone ?? 'UTC'],
    ['venue.currency', laid.currency],
  ];
  if (published['venue.currencyDigits'] === undefined || published['venue.currencyDigits'] === null || currencyChanges)
    entries.push(['venue.currencyDigits', standardDigits(laid.currency)]);
  // The mark Formats keeps is the old currency's (`currency.mark`): it goes with that currency.
  const locale = published.locale ?? null;
  const style = locale?.currency;
  if (currencyChanges && locale && style?.mark) {
    const { mark: _old, ...kept } = style;
    entries.push(['locale', { ...locale, currency: kept }]);
  }
  entries.push(
    ['venue.country', laid.country ?? ''],
    ['venue.vatRateBp', laid.vatRateBp],
    ['venue.legalEntity', laid.legalEntity ?? null],
    ['venue.addresses', laid.addresses ?? null],
    ['businessDate.rolloverHour', laid.businessDateRolloverHour ?? 6],
    ['openingHours', laid.openingHours ?? []],
    ['brands', laid.brands],
    ['channels', laid.channels ?? DEFAULT_CHANNELS],
    ['dayparts', laid.dayparts ?? DEFAULT_DAYPARTS],
  );
  return entries;
}

/** Saves and publishes the document as the signed-in person. */
export async function publishIdentity(doc: VenueIdentity, published: IdentityRead): Promise<void> {
  await writeSettingEntries(settingsActor(), identityEntries(doc, published));
}
