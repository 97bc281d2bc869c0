// The modules tab: the optional features this build has, each with one switch key, and why a
// switch is held. Turning a module off keeps its records; its settings pages leave the board.
import type { SettingScalars, SettingsRead } from '../generated/records';
import type { SettingEntry } from '../platform/settings';

export type ModuleId = 'email' | 'floor' | 'inventory' | 'costing' | 'stations' | 'timeclock' | 'packaging' | 'kiosk';
export type ModuleRow = { id: ModuleId; name: string; page: string; category: string; requires?: ModuleId; countries?: readonly string[]; currencies?: readonly string[] };

/** The modules of this build, in catalogue order. */
export const MODULES: readonly ModuleRow[] = Object.freeze([
  { id: 'email', name: 'Email', page: 'email', category: 'guests' },
  { id: 'floor', name: 'Floor plan', page: 'floor', category: 'guests' },
  { id: 'inventory', name: 'Inventory', page: 'inventory', category: 'stock' },
  { id: 'costing', name: 'Costing', page: 'costing', category: 'stock', requires: 'inventory' },
  { id: 'packaging', name: 'Packaging & deposits', page: 'packaging', category: 'catalog' },
  { id: 'timeclock', name: 'Time clock', page: 'timeclock', category: 'staff' },
  { id: 'stations', name: 'Stations', page: 'stations', category: 'kitchen' },
  { id: 'kiosk', name: 'Self-service kiosk', page: 'kiosk', category: 'devices' },
]);

export const CATEGORY_ORDER = ['country', 'guests', 'staff', 'kitchen', 'channels', 'stock', 'catalog', 'compliance', 'devices'] as const;

/** The switch a module writes. */
export const SWITCH_KEY = Object.freeze({
  email: 'email.enabled', floor: 'floor.enabled', inventory: 'inventory.enabled', costing: 'costing.enabled', packaging: 'packaging.enabled', timeclock: 'timeclock.enabled', stations: 'stations.enabled', kiosk: 'kiosk.enabled',
} as const satisfies Record<ModuleId, keyof SettingScalars>);

/** The switches as the engine reads them. */
export const SWITCH_READS = Object.values(SWITCH_KEY);

/**
 * Each module's state as the engine reads its switch (a switch is on only for the exact text
 * "true"; the stations run unless switched off); null for all when the read failed.
 */
export function moduleStates(read: SettingsRead | null): Record<ModuleId, boolean | null> {
  const on = (id: Exclude<ModuleId, 'stations'>) => (read === null ? null : read[SWITCH_KEY[id]] === true);
  return {
    email: on('email'), floor: on('floor'), inventory: on('inventory'), costing: on('costing'), packaging: on('packaging'), timeclock: on('timeclock'), kiosk: on('kiosk'),
    stations: read === null ? null : read['stations.enabled'] !== false,
  };
}

export const switchEntries = (id: ModuleId, on: boolean): SettingEntry[] => [[SWITCH_KEY[id], on]];

export type ModuleContext = { states: Readonly<Record<string, boolean | null>>; country: string | null; currency: string | null; pages: ReadonlySet<string> };

const availableIn = (m: ModuleRow, country: string | null) => !m.countries || !country || m.countries.includes(country);

/** The modules listed: those whose page the person may open, less one off and not available here. */
export function listedModules(context: ModuleContext): ModuleRow[] {
  return MODULES.filter((m) => context.pages.has(m.page) && !(context.states[m.id] === false && !availableIn(m, context.country)));
}

/** Why a switch is held, the first reason that applies; none when it is free. */
export function heldReason(m: ModuleRow, context: ModuleContext): string | null {
  const state = context.states[m.id];
  if (state === null || state === undefined) return 'Could not be read just now.';
  if (state && listedModules(context).some((other) => other.requires === m.id && context.states[other.id] === true)) return 'Another module needs this one.';
  if (!state && m.requires && context.states[m.requires] !== true) return 'Needs another module first.';
  if (m.countries && !context.country) return 'Which country the venue trades in decides this, and it is not set yet.';
  if (!availableIn(m, context.country)) return state ? 'The venue trades in another country now. It can be switched off here, and not on again.' : 'Not available in your country.';
  if (!state && m.currencies && (!context.currency || !m.currencies.includes(context.currency))) return `Works only when the venue's currency is ${m.currencies.join(', ')}.`;
  return null;
}

/** The warning a module that is on but not set up carries: e-mail without a complete sending transport. */
export function notConfigured(id: ModuleId, on: boolean | null, configured: Readonly<Partial<Record<ModuleId, boolean>>>): string | null {
  if (on !== true || configured[id] !== false) return null;
  return id === 'email' ? 'No sender yet' : null;
}

/** The switch is disabled while unread, while another needs it, and while held off. */
export function switchDisabled(m: ModuleRow, context: ModuleContext): boolean {
  const reason = heldReason(m, context);
  const state = context.states[m.id];
  return state === null || state === undefined || reason === 'Another module needs this one.' || (reason !== null && !state);
}
