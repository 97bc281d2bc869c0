// The kiosk settings as the tab edits them: read from the engine's parsed kiosk settings (so the
// tab and the master's rules never disagree about a stored text), checked, and written back as
// one list of entries in a fixed order.
import type { KioskConfig } from '../../generated/records';

export type KioskOrderType = 'dine_in' | 'take_away';
export type KioskSettingsDraft = {
  payment: 'counter' | 'kiosk';
  orderTypes: KioskOrderType[];
  sendAtConfirm: boolean;
  /** As typed: digits only. */
  cap: string;
  idle: string;
  idleWarning: { enabled: boolean; seconds: number };
  rest: Pick<KioskConfig, 'attractText' | 'hours' | 'hidden' | 'featured' | 'suggestions' | 'collections' | 'collectionsOnly' | 'displayScale' | 'screensaver' | 'idleImage' | 'tileSize' | 'firstLanguage'>;
};

export const WARNING_CHOICES = [5, 10, 15, 20, 30, 60];

export function readKioskSettings(config: KioskConfig): KioskSettingsDraft {
  const types = (['dine_in', 'take_away'] as const).filter((t) => config.orderTypes.includes(t));
  return {
    payment: config.payment === 'kiosk' ? 'kiosk' : 'counter',
    orderTypes: types,
    sendAtConfirm: config.sendAtConfirm,
    cap: String(config.maxOpenUnpaid),
    idle: String(config.idleSeconds),
    idleWarning: { ...config.idleWarning },
    rest: {
      attractText: config.attractText, hours: config.hours, hidden: config.hidden, featured: config.featured, suggestions: config.suggestions,
      collections: config.collections, collectionsOnly: config.collectionsOnly, displayScale: config.displayScale, screensaver: config.screensaver,
      idleImage: config.idleImage, tileSize: config.tileSize, firstLanguage: config.firstLanguage,
    },
  };
}

const whole = (text: string, min: number, max: number): number | null => {
  if (!/^\d+$/.test(text)) return null;
  const n = Number(text);
  return n >= min && n <= max ? n : null;
};

/** The problems that stop a save, in the tab's order, as the save bar lists them. */
export function kioskDraftProblems(draft: KioskSettingsDraft, manualTypes: readonly string[]): string[] {
  const problems: string[] = [];
  const sellsByHand = manualTypes.includes('dine_in') || manualTypes.includes('take_away');
  if (sellsByHand && !draft.orderTypes.some((t) => manualTypes.includes(t))) problems.push('tick at least one order type the kiosk sells');
  if (whole(draft.cap, 1, 99) === null) problems.push('unpaid orders per kiosk must be a whole number from 1 to 99');
  const idle = whole(draft.idle, 20, 900);
  if (idle === null) problems.push('the idle time must be a whole number of seconds from 20 to 900');
  const idleNumber = /^\d+$/.test(draft.idle) ? Number(draft.idle) : null;
  if (draft.idleWarning.enabled && idleNumber !== null && draft.idleWarning.seconds >= idleNumber) problems.push('The countdown must be shorter than the abandoned-basket timeout.');
  const collections = draft.rest.collections;
  if (collections.some((c) => Object.values(c.title).every((v) => !v.trim()) || c.items.length === 0) || (draft.rest.collectionsOnly && collections.length === 0)) {
    problems.push('Give each collection a name and at least one product. Add a collection before choosing to show only collections.');
  }
  return problems;
}

const hhmm = (minute: number) => `${String(Math.floor(minute / 60) % 24).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;

/** Every entry the tab saves, in one call, in this order. */
export function kioskSettingsWrites(draft: KioskSettingsDraft): [string, string][] {
  const r = draft.rest;
  const entries: [string, string][] = [];
  if (draft.payment === 'counter') entries.push(['kiosk.payment', 'counter']);
  entries.push(
    ['kiosk.orderTypes', JSON.stringify((['dine_in', 'take_away'] as const).filter((t) => draft.orderTypes.includes(t)))],
    ['kiosk.sendAtConfirm', draft.sendAtConfirm ? 'true' : 'false'],
    ['kiosk.maxOpenUnpaid', String(Number(draft.cap))],
    ['kiosk.idleSeconds', String(Number(draft.idle))],
    ['kiosk.idleWarning', JSON.stringify(draft.idleWarning)],
    ['kiosk.attractText', JSON.stringify(Object.fromEntries(Object.entries(r.attractText).map(([k, v]) => [k, v.trim()]).filter(([, v]) => v)))],
    ['kiosk.hours', JSON.stringify([...r.hours].sort((a, b) => a.day - b.day || a.openMinute - b.openMinute).map((h) => ({ day: h.day, open: hhmm(h.openMinute), close: hhmm(h.closeMinute) })))],
    ['kiosk.hidden', JSON.stringify(r.hidden)],
    ['kiosk.featured', JSON.stringify(r.featured.slice(0, 8))],
    ['kiosk.suggestions', JSON.stringify(r.suggestions.filter((s) => s.offer.length > 0).map((s) => ({ ...s, offer: s.offer.slice(0, 3) })))],
    ['kiosk.collections', JSON.stringify(r.collections)],
    ['kiosk.collectionsOnly', r.collectionsOnly ? 'true' : 'false'],
    ['kiosk.displayScale', JSON.stringify(r.displayScale)],
    ['kiosk.screensaver', JSON.stringify(r.screensaver)],
    ['kiosk.idleImage', r.idleImage ?? ''],
    ['kiosk.tileSize', r.tileSize === 'compact' ? 'compact' : 'large'],
    ['kiosk.firstLanguage', r.firstLanguage ?? ''],
  );
  return entries;
}

/** The maintenance code's check: 6 to 8 digits, typed the same twice; each text only once it means something. */
export function checkMaintenanceCode(code: string, again: string): { ok: boolean; problem: string | null } {
  if (!/^\d{6,8}$/.test(code)) return { ok: false, problem: code ? 'corvanto.kiosk_settings.code_length' : null };
  if (again !== code) return { ok: false, problem: again.length >= code.length ? 'corvanto.kiosk_settings.code_mismatch' : null };
  return { ok: true, problem: null };
}
