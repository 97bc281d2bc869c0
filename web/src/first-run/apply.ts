// What finishing the wizard writes, part by part and in order. The screen runs each part through
// the bindings, notes the parts that failed, and "Try again" asks for those parts only.
import { ORDER_TYPES, STARTER_DEFAULT_BUNDLE, STARTER_ROLES, type Answers, type ChosenPrinter, type OpeningRange } from './answers';
import { coursingApplies } from './steps';
import type { LocaleDoc, RoleGrants } from '../generated/records';
import type { SettingEntry } from '../platform/settings';
import { translate } from '../i18n/i18n';

export type PartName = 'identity' | 'settings' | 'tips' | 'catalog' | 'printer' | 'manager' | 'roles';

/** The members of the venue's identity document the answers give. */
export type IdentityMembers = {
  venueName?: string;
  timezone?: string;
  currency?: string;
  country?: string;
  vatRateBp?: number;
  legalEntity?: { vatPayer: boolean };
  openingHours?: OpeningRange[];
};

export type Part =
  | { part: 'identity'; members: IdentityMembers }
  | { part: 'settings'; entries: SettingEntry[] }
  | { part: 'tips'; entries: SettingEntry[] }
  /** Every brand the venue has once the identity is published takes the shape. */
  | { part: 'catalog'; shape: 'restaurant' | 'retail' }
  | { part: 'printer'; printer: ChosenPrinter & { roles: string[] } }
  | { part: 'manager'; name: string; pinHash: string }
  | { part: 'roles'; entries: RoleGrants[]; defaultBundle: string };

export type Plan = { parts: Part[]; notices: string[] };

/** What the venue holds now, read before applying. */
export type VenueNow = {
  /** The machine's IANA time zone, when it has one. */
  timezone?: string | null;
  uiLanguage: string;
  /** The one catalog language to write when the venue has none. */
  catalogLanguage: string;
  /** `catalog.languages` as read: null when unreadable or absent. */
  catalogLanguages: string[] | null;
  /** The `locale` document as the engine reads it, null when absent or unreadable. */
  locale: LocaleDoc | null;
  orderNoteSet: boolean;
  tipsSet: boolean;
  /** Active people who end the set-up (the venue's own, or served ones holding a PIN); null when unread. */
  activeStaff: number | null;
  printerIds: readonly string[];
};

export const PROBLEMS: Readonly<Record<PartName, string>> = Object.freeze({
  get identity() {
    return translate('corvanto.first_run_apply.identity');
  },
  get settings() {
    return translate('corvanto.first_run_apply.settings');
  },
  get tips() {
    return translate('corvanto.first_run_apply.tips');
  },
  get catalog() {
    return translate('corvanto.first_run_apply.catalog');
  },
  get printer() {
    return translate('corvanto.first_run_apply.printer');
  },
  get manager() {
    return translate('corvanto.first_run_apply.manager');
  },
  get roles() {
    return translate('corvanto.first_run_apply.roles');
  },
});
export const managerPinProblem = () => translate('corvanto.first_run_apply.manager_pin');
export const tipsNotice = () => translate('corvanto.first_run_apply.tips_notice');

// The zone of each country that keeps one clock everywhere it sells from. A machine fresh from the
// box, or a virtual one, often says UTC whatever the venue's country; a venue's day, hours and
// reports then run an hour or two off.
const ONE_ZONE: Readonly<Record<string, string>> = {
  GB: 'Europe/London', IE: 'Europe/Dublin', FR: 'Europe/Paris', DE: 'Europe/Berlin', IT: 'Europe/Rome', NL: 'Europe/Amsterdam',
  BE: 'Europe/Brussels', LU: 'Europe/Luxembourg', AT: 'Europe/Vienna', CH: 'Europe/Zurich', DK: 'Europe/Copenhagen', SE: 'Europe/Stockholm',
  NO: 'Europe/Oslo', FI: 'Europe/Helsinki', EE: 'Europe/Tallinn', LV: 'Europe/Riga', LT: 'Europe/Vilnius', PL: 'Europe/Warsaw',
  CZ: 'Europe/Prague', SK: 'Europe/Bratislava', HU: 'Europe/Budapest', SI: 'Europe/Ljubljana', HR: 'Europe/Zagreb', RS: 'Europe/Belgrade',
  RO: 'Europe/Bucharest', BG: 'Europe/Sofia', GR: 'Europe/Athens', MT: 'Europe/Malta', CY: 'Asia/Nicosia', GE: 'Asia/Tbilisi',
  AE: 'Asia/Dubai', IL: 'Asia/Jerusalem', TR: 'Europe/Istanbul', JP: 'Asia/Tokyo', SG: 'Asia/Singapore',
};
const regional = (zone: string | null | undefined): zone is string => !!zone && zone.includes('/') && !/^(Etc|UTC|GMT)\b/u.test(zone);

/** The venue's zone: the country's own where it has one clock, else the machine's where it names a
 * place; none (the engine's default) otherwise. */
export function venueZone(country: string | undefined, machine: string | null | undefined): string | undefined {
  const own = country ? ONE_ZONE[country.trim().toUpperCase()] : undefined;
  if (own) return own;
  return regional(machine) ? machine : undefined;
}

function identityOf(answers: Answers, venue: VenueNow): IdentityMembers | null {
  const members: IdentityMembers = {};
  if (answers.venueName !== undefined) members.venueName = answers.venueName.trim();
  const zone = venueZone(answers.country, venue.timezone);
  if (zone) members.timezone = zone;
  if (answers.currency !== undefined) members.currency = answers.currency;
  if (answers.country !== undefined) members.country = answers.country;
  if (answers.vatRateBp !== undefined) members.vatRateBp = answers.vatRateBp;
  if (answers.vatPayer !== undefined) members.legalEntity = { vatPayer: answers.vatPayer };
  if (answers.hours !== undefined) members.openingHours = answers.hours;
  return Object.keys(members).length === 0 ? null : members;
}

function settingsOf(answers: Answers, venue: VenueNow): SettingEntry[] {
  const entries: SettingEntry[] = [];
  if (answers.orderTypes) {
    const chosen = ORDER_TYPES.filter((type) => answers.orderTypes!.includes(type));
    // All three is no restriction at all.
    entries.push(['service.manualOrderTypes', chosen.length === ORDER_TYPES.length ? [] : chosen]);
  }
  if (answers.tables !== undefined) {
    entries.push(['floor.enabled', answers.tables], ['floor.tableService', answers.tables]);
  }
  if (answers.kitchen !== undefined) entries.push(['stations.enabled', answers.kitchen]);
  if (answers.coursing !== undefined && coursingApplies(answers)) entries.push(['coursing.enabled', answers.coursing]);
  if (!venue.catalogLanguages?.length) entries.push(['catalog.languages', [venue.catalogLanguage]]);
  if (!venue.locale?.uiLanguage) entries.push(['locale', { ...(venue.locale ?? {}), uiLanguage: venue.uiLanguage }]);
  if (answers.preset === 'shop' && !venue.orderNoteSet) entries.push(['orders.orderNote', false]);
  const station = answers.stationName?.trim() ?? '';
  if (answers.kitchen && station !== '') entries.push(['stations', [{ id: 'kitchen', name: station, output: 'both' }]]);
  return entries;
}

/** The plan for these answers; with `only`, just the parts named there (the ones that failed). */
export function applyAnswers(answers: Answers, only: readonly PartName[] | undefined, venue: VenueNow): Plan {
  const connected = answers.backoffice === 'connected';
  const parts: Part[] = [];
  const notices: string[] = [];
  const identity = connected ? null : identityOf(answers, venue);
  if (identity) parts.push({ part: 'identity', members: identity });
  const settings = settingsOf(answers, venue);
  if (settings.length > 0) parts.push({ part: 'settings', entries: settings });
  if (answers.preset && answers.preset !== 'other' && !venue.tipsSet) {
    if (venue.activeStaff === 0) {
      parts.push({ part: 'tips', entries: [['payments.tips', { enabled: answers.preset !== 'shop' }]] });
    } else if (!connected) {
      notices.push(tipsNotice());
    }
  }
  if (!connected && answers.preset && answers.preset !== 'other') parts.push({ part: 'catalog', shape: answers.preset === 'shop' ? 'retail' : 'restaurant' });
  if (answers.printer && !venue.printerIds.includes(answers.printer.id))
    parts.push({ part: 'printer', printer: { ...answers.printer, roles: ['receipt'] } });
  if (answers.manager) {
    parts.push({ part: 'manager', name: answers.manager.name.trim(), pinHash: answers.manager.pinHash });
    parts.push({ part: 'roles', entries: STARTER_ROLES.map((role) => ({ ...role, grants: [...role.grants] })), defaultBundle: STARTER_DEFAULT_BUNDLE });
  }
  const kept = only ? parts.filter((part) => only.includes(part.part)) : parts;
  return { parts: kept, notices: only ? [] : notices };
}
