// The venue's own identity document ("venue.local") on a venue without a back office: composed
// from the published keys when there is none, checked, and published as one settings write of
// the document and every key the back end and the screens read.
import type { LocaleDoc } from '../generated/records';
import { settingEntry } from '../platform/settings';
import { normaliseOpeningHours, type OpeningRange } from '../venue/hours';
import { isRecord } from './catalog-walk';
import { idFrom } from './texts';

export type VenueBrand = { slug: string; name: string };
export type LocalVenue = {
  venueName: string;
  currency: string;
  country?: string;
  timezone?: string;
  brands: VenueBrand[];
  vatRateBp: number;
  channels?: string[];
  dayparts?: unknown[];
  businessDateRolloverHour?: number;
  openingHours?: OpeningRange[];
  legalEntity?: Record<string, unknown>;
  addresses?: Record<string, unknown>;
};

export const HOUSE_BRAND: VenueBrand = Object.freeze({ slug: 'house', name: 'House' });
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

/** The platform's fraction digits for a currency; 2 when it cannot tell. */
export function currencyDigits(code: string): number {
  try {
    return new Intl.NumberFormat('en', { style: 'currency', currency: code }).resolvedOptions().maximumFractionDigits ?? 2;
  } catch {
    return 2;
  }
}

function parsed(text: string | null): unknown {
  if (text === null || text === '') return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The identity the published keys describe, for a venue with no document of its own. */
export function composeIdentity(read: (key: string) => string | null): LocalVenue {
  const brandsRead = parsed(read('brands') ?? '[]');
  const brands = Array.isArray(brandsRead) && brandsRead.length > 0 ? brandsRead.filter(isRecord).map((b) => ({ slug: String(b.slug ?? ''), name: String(b.name ?? '') })) : [{ ...HOUSE_BRAND }];
  const vat = Number(read('venue.vatRateBp') || 0);
  const identity: LocalVenue = { venueName: read('venue.name') ?? '', currency: read('venue.currency') ?? 'USD', brands, vatRateBp: Number.isFinite(vat) ? vat : 0 };
  const legal = parsed(read('venue.legalEntity'));
  if (isRecord(legal)) identity.legalEntity = legal;
  const addresses = parsed(read('venue.addresses'));
  if (isRecord(addresses)) identity.addresses = addresses;
  const country = read('venue.country');
  if (country) identity.country = country;
  const timezone = read('venue.timezone');
  if (timezone) identity.timezone = timezone;
  for (const key of ['openingHours', 'dayparts', 'channels'] as const) {
    const list = parsed(read(key));
    if (Array.isArray(list) && list.length > 0) Object.assign(identity, { [key]: key === 'openingHours' ? normaliseOpeningHours(list) : list });
  }
  const rollover = (read('businessDate.rolloverHour') ?? '').trim();
  if (/^\d+$/.test(rollover) && Number(rollover) <= 23) identity.businessDateRolloverHour = Number(rollover);
  return identity;
}

export function identityProblems(doc: LocalVenue): string[] {
  const problems: string[] = [];
  if (doc.venueName.trim() === '') problems.push('The venue has no name');
  if (!isCurrencyCode(doc.currency)) problems.push('The currency must be a three-letter ISO 4217 code, e.g. USD');
  else if (!isKnownCurrency(doc.currency)) problems.push(`“${doc.currency}” is not a currency this system recognises`);
  if (!Number.isSafeInteger(doc.vatRateBp) || doc.vatRateBp < 0 || doc.vatRateBp > 10000) problems.push('The VAT rate must be between 0% and 100%');
  if (doc.brands.length === 0) problems.push('The venue needs at least one brand');
  const seen = new Set<string>();
  for (const brand of doc.brands) {
    if (brand.slug === '') problems.push('A brand has no id');
    else if (seen.has(brand.slug)) problems.push(`Two brands share the id “${brand.slug}”`);
    else if (brand.name.trim() === '') problems.push(`Brand “${brand.slug}”: the brand has no name`);
    seen.add(brand.slug);
  }
  return problems;
}

/** A new brand's slug from its name. */
export function brandSlug(name: string, brands: readonly VenueBrand[]): string {
  return idFrom(name, brands.map((b) => b.slug), 'brand');
}

/** What the venue stores now, where publishing depends on it. */
export type Published = { currency: string | null; currencyDigits: string | null; locale: LocaleDoc | null };

/** The one write that saves and publishes the document: "venue.local" first, then each key in its order. */
export function publishEntries(doc: LocalVenue, published: Published): [string, string][] {
  const laid = { timezone: 'UTC', channels: DEFAULT_CHANNELS, dayparts: DEFAULT_DAYPARTS, businessDateRolloverHour: 6, ...doc };
  const currencyChanges = published.currency !== laid.currency;
  const entries: [string, string][] = [
    ['venue.local', JSON.stringify(doc)],
    settingEntry('venue.name', laid.venueName),
    settingEntry('venue.timezone', laid.timezone),
    settingEntry('venue.currency', laid.currency),
  ];
  if (published.currencyDigits === null || published.currencyDigits === '' || currencyChanges)
    entries.push(settingEntry('venue.currencyDigits', currencyDigits(laid.currency)));
  // The mark Formats keeps is the old currency's (`currency.mark`): it goes with that currency.
  const style = published.locale?.currency;
  if (currencyChanges && published.locale && style?.mark) {
    const { mark: _old, ...kept } = style;
    entries.push(settingEntry('locale', { ...published.locale, currency: kept }));
  }
  const json = (value: unknown) => (value === undefined ? '' : JSON.stringify(value));
  entries.push(
    settingEntry('venue.country', laid.country ?? ''),
    settingEntry('venue.vatRateBp', laid.vatRateBp),
    ['venue.legalEntity', json(laid.legalEntity)],
    ['venue.addresses', json(laid.addresses)],
    settingEntry('businessDate.rolloverHour', laid.businessDateRolloverHour),
    settingEntry('openingHours', laid.openingHours ?? []),
    ['brands', JSON.stringify(laid.brands)],
    ['channels', JSON.stringify(laid.channels)],
    ['dayparts', JSON.stringify(laid.dayparts)],
  );
  return entries;
}
