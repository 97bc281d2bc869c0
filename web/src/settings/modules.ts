// The modules tab: the optional features of the venue, each with one switch, and why a switch is
// held. Turning a module off keeps its records; its settings pages leave the board.
//
// One row per module of the engine's table, in its order; a new module is one more row there, its
// page's facts here and its texts under "corvanto.modules.<id>…". Every rule below answers
// translation keys, never English.
import { ModuleSwitches, SettingKinds, type LanStatus, type SettingScalars, type SettingsRead } from '../generated/records';

export const CATEGORY_ORDER = ['country', 'guests', 'staff', 'kitchen', 'channels', 'stock', 'catalog', 'compliance', 'devices'] as const;
export type Category = (typeof CATEGORY_ORDER)[number];

/** What the tab reads when it opens and on every settings change; null where that read failed. */
export type Readings = { settings: SettingsRead | null; lan: LanStatus | null };

/**
 * How a module is switched: its key written "true"/"false"; the device server through its own
 * command; the assistant's door through its own; or, for the languages, only on its page.
 */
export type SwitchKey = { [K in keyof SettingScalars]: SettingScalars[K] extends boolean ? K : never }[keyof SettingScalars];
export type SwitchKind = { kind: 'key'; key: SwitchKey } | { kind: 'lan' } | { kind: 'agent' } | { kind: 'languages' };

/** What the tab knows of whether a module that is on is set up; absent where it was not read. */
export type Setup = { agentPaired?: boolean; emailSender?: boolean; revenueAccount?: boolean };

export type ModuleRow = {
  id: string;
  /** The settings pages it opens and that leave the board while it is off; the first is its own. */
  pages: readonly string[];
  category: Exclude<Category, 'country'>;
  requires?: string;
  countries?: readonly string[];
  currencies?: readonly string[];
  state: (read: Readings) => boolean | null;
  switch: SwitchKind;
  /** Whether it is set up: false carries the warning badge "<id>_not_configured". */
  configured?: (setup: Setup) => boolean | undefined;
  /** A notice shown when the card is opened, unless the venue trades in one of `except`. */
  notice?: { key: string; except: readonly string[] };
  /** Whether its texts include what it needs before it does anything ("<id>_needs"). */
  needs?: true;
};

const settingOn = (key: keyof SettingsRead) => (read: Readings) => (read.settings === null ? null : read.settings[key] === true);

// What the page adds to each module of the engine's table: its pages, where it is listed, what it
// needs. The switch comes from the engine's table unless the module is switched its own way.
type Own = Omit<ModuleRow, 'id' | 'pages' | 'state' | 'switch'> & { pages?: readonly string[]; state?: ModuleRow['state']; switch?: Exclude<SwitchKind, { kind: 'key' }> };
const OWN: { [Id in keyof typeof ModuleSwitches]: Own } = {
  cameras: { category: 'devices', needs: true },
  shelflabels: { category: 'catalog', needs: true },
  pricelabels: { category: 'catalog' },
  customers: { category: 'guests' },
  loyalty: {
    category: 'guests', requires: 'customers',
    // Loyalty runs only beside the customer list it credits.
    state: (read) => (read.settings === null ? null : read.settings['loyalty.enabled'] === true && read.settings['customers.enabled'] === true),
  },
  delivery: { pages: ['delivery', 'couriers'], category: 'channels', needs: true },
  devices: { category: 'devices', state: (read) => (read.lan === null ? null : read.lan.enabled), switch: { kind: 'lan' } },
  agent: { category: 'devices', switch: { kind: 'agent' }, configured: (s) => s.agentPaired, needs: true },
  b2b: {
    category: 'compliance', countries: ['GE'], currencies: ['GEL'], needs: true, configured: (s) => s.revenueAccount,
    state: (read) => (read.settings === null ? null
      : read.settings['b2b.enabled'] === true && read.settings['venue.country']?.trim().toUpperCase() === 'GE' && read.settings['venue.currency']?.trim().toUpperCase() === 'GEL'),
  },
  email: { category: 'guests', configured: (s) => s.emailSender, needs: true },
  // The engine reads the floor switch: on when stored "true", or not "false" and tables exist.
  floor: { category: 'guests' },
  inventory: { category: 'stock' },
  purchasing: { category: 'stock', requires: 'inventory' },
  costing: { category: 'stock', requires: 'inventory' },
  kiosk: { category: 'channels', needs: true },
  packaging: { category: 'catalog' },
  languages: {
    category: 'catalog', switch: { kind: 'languages' },
    state: (read) => (read.settings === null ? null : (read.settings['catalog.languages']?.length ?? 0) > 1),
  },
  timeclock: { pages: ['timeclock', 'shifts'], category: 'staff' },
  preorders: { category: 'guests' },
  reservations: { category: 'guests' },
  scanning: { category: 'devices', needs: true },
  scale: { category: 'devices', needs: true, notice: { key: 'corvanto.modules.scale_notice', except: ['GE'] } },
  // The engine reads the stations switch, falling back to the older "kds.enabled" when absent.
  stations: { category: 'kitchen' },
  supply: { category: 'stock', countries: ['GE'] },
};
const OWN_BY_ID: ReadonlyMap<string, Own> = new Map(Object.entries(OWN));
const SWITCHES: ReadonlyMap<string, string> = new Map(Object.entries(SettingKinds));
const isSwitchKey = (key: string | null): key is SwitchKey & keyof SettingsRead => key !== null && SWITCHES.get(key) === 'switch';

function moduleRow(id: string, key: string | null): ModuleRow {
  const facts = OWN_BY_ID.get(id);
  if (!facts) throw new Error(`modules: ${id}`);
  const { pages, state, switch: own, ...rest } = facts;
  if (own) return { id, pages: pages ?? [id], state: state ?? (isSwitchKey(key) ? settingOn(key) : () => null), switch: own, ...rest };
  if (!isSwitchKey(key)) throw new Error(`modules: ${id}`);
  return { id, pages: pages ?? [id], state: state ?? settingOn(key), switch: { kind: 'key', key }, ...rest };
}

/** The modules, in catalogue order: the engine's table, each with what the page adds. */
export const MODULES: readonly ModuleRow[] = Object.freeze(Object.entries(ModuleSwitches).map(([id, key]) => moduleRow(id, key)));

export type ModuleId = string;
export type States = Readonly<Record<ModuleId, boolean | null>>;

/** The settings the rows' states read, and the country and currency, in one read. */
export const SETTING_READS: readonly (keyof SettingsRead)[] = [...new Set<keyof SettingsRead>([
  ...MODULES.flatMap((m) => (m.switch.kind === 'key' ? [m.switch.key] : [])), 'agent.enabled', 'catalog.languages', 'venue.country', 'venue.currency',
])];

/** Each module's state; a module whose reading failed is unknown (null), never guessed. */
export function moduleStates(read: Readings): Record<ModuleId, boolean | null> {
  return Object.fromEntries(MODULES.map((m) => [m.id, m.state(read)]));
}

/** The venue's country ("venue.country", none when empty) and currency (trimmed, upper-cased). */
export function venuePlace(settings: SettingsRead | null): { country: string | null; currency: string | null } {
  return { country: settings?.['venue.country']?.trim().toUpperCase() || null, currency: settings?.['venue.currency']?.trim().toUpperCase() || null };
}

export type ModuleContext = { states: States; country: string | null; currency: string | null; pages: ReadonlySet<string> };

export const moduleById = (id: ModuleId): ModuleRow | undefined => MODULES.find((m) => m.id === id);
const availableIn = (m: ModuleRow, country: string | null) => !m.countries || !country || m.countries.includes(country);

/** The modules listed: those whose own page the person may open, less one off and not available here. */
export function listedModules(context: ModuleContext): ModuleRow[] {
  return MODULES.filter((m) => context.pages.has(m.pages[0] ?? '') && !(context.states[m.id] === false && !availableIn(m, context.country)));
}

export type Held = { key: string; values?: Record<string, string>; more?: string };
const HELD_NEEDED = 'corvanto.modules.held_needed';

/** Why a switch is held, the first reason that applies; none when it is free. */
export function heldReason(m: ModuleRow, context: ModuleContext): Held | null {
  const state = context.states[m.id];
  if (state === null || state === undefined) return { key: 'corvanto.modules.held_unknown', more: 'corvanto.modules.held_unknown_more' };
  if (state && listedModules(context).some((other) => other.requires === m.id && context.states[other.id] === true)) return { key: HELD_NEEDED };
  if (!state && m.requires && context.states[m.requires] !== true) return { key: 'corvanto.modules.held_needs_first' };
  if (m.countries && !context.country) return { key: 'corvanto.modules.held_no_country' };
  if (!availableIn(m, context.country)) return { key: state ? 'corvanto.modules.held_other_country' : 'corvanto.modules.held_not_here' };
  if (!state && m.currencies && (!context.currency || !m.currencies.includes(context.currency))) {
    return { key: 'corvanto.modules.held_currency', values: { currencies: m.currencies.join(', ') } };
  }
  return null;
}

/** Whether a hold is the venue's country or currency, which the business-details tab answers. */
export const heldByPlace = (held: Held | null) =>
  held !== null && ['corvanto.modules.held_no_country', 'corvanto.modules.held_other_country', 'corvanto.modules.held_not_here', 'corvanto.modules.held_currency'].includes(held.key);

/** The switch is disabled while unread, while another needs it, and while held off. */
export function switchDisabled(m: ModuleRow, context: ModuleContext): boolean {
  const held = heldReason(m, context);
  const state = context.states[m.id];
  return state === null || state === undefined || held?.key === HELD_NEEDED || (held !== null && !state);
}

/** The warning badge of a module that is on but not set up; none while unread. */
export function notConfiguredKey(m: ModuleRow, on: boolean | null, setup: Setup): string | null {
  return on === true && m.configured?.(setup) === false ? `corvanto.modules.${m.id}_not_configured` : null;
}

/** The notice an opened card shows, unless the venue trades where it does not apply. */
export function noticeKey(m: ModuleRow, country: string | null): string | null {
  return m.notice && !(country && m.notice.except.includes(country)) ? m.notice.key : null;
}

/** The category a module is shown under: "country" when it lists countries and is available here. */
export const categoryOf = (m: ModuleRow, country: string | null): Category => (m.countries && availableIn(m, country) ? 'country' : m.category);

export type Show = 'all' | 'on' | 'off';
export type Filter = { show: Show; category: Category | null; query: string };
export type Counts = { all: number; on: number; off: number; categories: [Category, number][] };

/** The rail's counts over the listed modules; an unknown state counts in neither "On" nor "Off". */
export function railCounts(listed: readonly ModuleRow[], states: States, country: string | null): Counts {
  const categories = CATEGORY_ORDER.map((c): [Category, number] => [c, listed.filter((m) => categoryOf(m, country) === c).length]).filter(([, n]) => n > 0);
  return { all: listed.length, on: listed.filter((m) => states[m.id] === true).length, off: listed.filter((m) => states[m.id] === false).length, categories };
}

/**
 * The listed modules the rail and search keep, grouped by category in display order. `searched`
 * gives a module's name, description and adds texts together, in the window's language.
 */
export function filteredGroups(listed: readonly ModuleRow[], filter: Filter, states: States, country: string | null, searched: (m: ModuleRow) => string): { category: Category; modules: ModuleRow[] }[] {
  const query = filter.query.trim().toLowerCase();
  const kept = listed.filter((m) =>
    (filter.show === 'all' || states[m.id] === (filter.show === 'on'))
    && (filter.category === null || categoryOf(m, country) === filter.category)
    && (query === '' || searched(m).toLowerCase().includes(query)));
  return CATEGORY_ORDER.map((category) => ({ category, modules: kept.filter((m) => categoryOf(m, country) === category) })).filter((g) => g.modules.length > 0);
}

/** The text keys a module's search reads. */
export const searchedKeys = (m: ModuleRow) => [`corvanto.modules.${m.id}`, `corvanto.modules.${m.id}_description`, `corvanto.modules.${m.id}_adds`];

/**
 * What turning a module on or off does: a module switched on only on its page opens that page
 * and writes nothing; the languages switched off keep only the base language.
 */
export type SwitchPlan =
  | { kind: 'open'; page: string; say: string }
  | { kind: 'write'; key: SwitchKey; on: boolean }
  | { kind: 'languages'; keep: string[] }
  | { kind: 'lan'; enabled: boolean }
  | { kind: 'agent'; enabled: boolean };

export function switchPlan(m: ModuleRow, on: boolean, languages: readonly string[] = []): SwitchPlan {
  const how = m.switch;
  if (how.kind === 'languages') return on ? { kind: 'open', page: m.pages[0] ?? 'languages', say: 'corvanto.modules.languages_on_page' } : { kind: 'languages', keep: languages.slice(0, 1) };
  if (how.kind === 'lan') return { kind: 'lan', enabled: on };
  if (how.kind === 'agent') return { kind: 'agent', enabled: on };
  return { kind: 'write', key: how.key, on };
}

/** A country's flag from its two-letter code; the code itself when it is not two letters. */
export function flagOf(country: string): string {
  const code = country.toUpperCase();
  return /^[A-Z]{2}$/.test(code) ? String.fromCodePoint(...[...code].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65)) : code;
}

/** Whether a module that is on works only in listed currencies that include the current one. */
export function currencyBoundModuleOn(states: States, currency: string | null): boolean {
  return currency !== null && MODULES.some((m) => states[m.id] === true && m.currencies !== undefined && m.currencies.includes(currency));
}
