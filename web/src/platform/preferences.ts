// This device's own preferences under "user_preferences": read with defaults filled in, changed
// by merging, and changed from a pop-out only through the main window.
import { emit, emitTo, listen } from '../events';
import { errorText, reportReadFailure } from '../logger';
import { isPopout } from './window-params';
import { store } from '../store';
import { isObject, member } from './guards';

export type DateChoice = 'venue' | 'system' | 'DD.MM.YYYY' | 'YYYY-MM-DD' | 'MM/DD/YYYY';
export type TimeChoice = 'venue' | 'system' | '24h' | '12h';
export type ThemeMode = 'system' | 'light' | 'dark';
type Section = Record<string, unknown>;

export type DevicePreferences = {
  dateTime: { dateFormat: DateChoice; timeFormat: TimeChoice };
  display: {
    startFullscreen: boolean;
    fontScale: number;
    settingsNav: 'grid' | 'compact' | 'rail';
    showTradingDay: boolean;
    tradingDayLookahead: number;
  };
  appearance: { themeMode: ThemeMode };
  language: string;
  pages: {
    orderEntry: { catalogView?: 'cards' | 'compact' | 'list' };
    kds: Section;
    floor: { lastZone?: string; lastZoom?: number; cameraLayer?: boolean };
    settings: { lastPage?: string; resume?: boolean };
  };
  reports: { defaultRange: string; showHolidays: boolean; excludeHolidaysFromAverages: boolean };
  notifications: Section;
};

type Partial2<T> = { [K in keyof T]?: T[K] extends object ? Partial2<T[K]> : T[K] };
export type PreferencesChange = Partial2<DevicePreferences>;

export const DEFAULT_FONT_SCALE = 18;

export function defaultPreferences(): DevicePreferences {
  return {
    dateTime: { dateFormat: 'venue', timeFormat: 'venue' },
    display: { startFullscreen: true, fontScale: DEFAULT_FONT_SCALE, settingsNav: 'grid', showTradingDay: false, tradingDayLookahead: 3 },
    appearance: { themeMode: 'system' },
    language: 'venue',
    pages: { orderEntry: {}, kds: {}, floor: {}, settings: {} },
    reports: { defaultRange: 'last7', showHolidays: true, excludeHolidaysFromAverages: true },
    notifications: {},
  };
}

/** A root text size worth drawing: a finite 12 to 32 pixels. */
export function isFontScale(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 12 && value <= 32;
}

// The base's fields overlaid by the change's; a field set to nothing (undefined) is removed.
function overlay<T extends object>(base: T, change: unknown): T {
  const result: T = { ...base };
  if (isObject(change)) {
    for (const [key, value] of Object.entries(change)) {
      if (value === undefined) Reflect.deleteProperty(result, key);
      else Reflect.set(result, key, value);
    }
  }
  return result;
}

/** Overlays each known section field by field; pages one level deeper; nothing else is kept. */
export function mergePreferences(base: DevicePreferences, change: unknown): DevicePreferences {
  const pages = member(change, 'pages');
  const language = member(change, 'language');
  const merged: DevicePreferences = {
    dateTime: overlay(base.dateTime, member(change, 'dateTime')),
    display: overlay(base.display, member(change, 'display')),
    appearance: overlay(base.appearance, member(change, 'appearance')),
    language: typeof language === 'string' ? language : base.language,
    pages: {
      orderEntry: overlay(base.pages.orderEntry, member(pages, 'orderEntry')),
      kds: overlay(base.pages.kds, member(pages, 'kds')),
      floor: overlay(base.pages.floor, member(pages, 'floor')),
      settings: overlay(base.pages.settings, member(pages, 'settings')),
    },
    reports: overlay(base.reports, member(change, 'reports')),
    notifications: overlay(base.notifications, member(change, 'notifications')),
  };
  if (!isFontScale(merged.display.fontScale)) merged.display.fontScale = DEFAULT_FONT_SCALE;
  return merged;
}

const KEY = 'user_preferences';
const LEGACY_KEY = 'date_time_preferences';

export async function readPreferences(): Promise<DevicePreferences> {
  const stored = await store.readItem(KEY);
  if (isObject(stored)) return mergePreferences(defaultPreferences(), stored);
  const legacy = await store.readItem(LEGACY_KEY);
  const result = isObject(legacy)
    ? mergePreferences(defaultPreferences(), { dateTime: legacy })
    : defaultPreferences();
  await store.setItem(KEY, result);
  if (legacy !== undefined) await store.removeItem(LEGACY_KEY);
  return result;
}

export async function loadPreferences(): Promise<DevicePreferences> {
  try {
    return await readPreferences();
  } catch (failure) {
    reportReadFailure('preferences', errorText(failure));
    return defaultPreferences();
  }
}

/** What a pop-out may set: its kitchen layout and its text size; nothing else. */
export function popoutChange(change: unknown): PreferencesChange | undefined {
  const c = isObject(change) ? change : {};
  const kept: PreferencesChange = {};
  const pages = isObject(c.pages) ? c.pages : {};
  if (isObject(pages.kds)) kept.pages = { kds: pages.kds };
  const display = isObject(c.display) ? c.display : {};
  if (isFontScale(display.fontScale)) kept.display = { fontScale: display.fontScale };
  return kept.pages || kept.display ? kept : undefined;
}

// Changes made in this window run in turn, each merged into the one before, so two overlapping
// changes are both kept.
let queue: Promise<DevicePreferences | undefined> = Promise.resolve(undefined);
let queued = 0;

function updateHere(change: PreferencesChange): Promise<DevicePreferences> {
  queued += 1;
  const run = queue.then(async (previous) => {
    try {
      const next = mergePreferences(previous ?? (await readPreferences()), change);
      await store.setItem(KEY, next);
      return next;
    } finally {
      queued -= 1;
    }
  });
  queue = run.then(
    (result) => (queued > 0 ? result : undefined),
    () => undefined,
  );
  return run;
}

export const POPOUT_WAIT_MS = 5000;

function updateThroughMain(change: PreferencesChange): Promise<DevicePreferences> {
  const kept = popoutChange(change);
  if (!kept) return Promise.reject(new Error("preferences: a popout may set only its own screen's preferences"));
  const id = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
  return new Promise((resolve, reject) => {
    const finish = (outcome: () => void) => {
      clearTimeout(timer);
      stop();
      outcome();
    };
    const stop = listen('corvanto://prefs-saved', (payload) => {
      if (!isObject(payload) || payload.id !== id) return;
      const prefs = payload.prefs;
      if (isObject(prefs)) finish(() => resolve(mergePreferences(defaultPreferences(), prefs)));
      else finish(() => reject(new Error(typeof payload.error === 'string' && payload.error ? payload.error : 'preferences: not saved')));
    });
    const timer = setTimeout(() => finish(() => reject(new Error('preferences: the main window did not answer'))), POPOUT_WAIT_MS);
    emitTo('main', 'corvanto://prefs-patch', { id, patch: kept }).catch(() => undefined);
  });
}

export function updatePreferences(change: PreferencesChange, popout: boolean = isPopout()): Promise<DevicePreferences> {
  return popout ? updateThroughMain(change) : updateHere(change);
}

/** The main window's side of the relay; answers the function that stops it. */
export function servePopoutPreferences(): () => void {
  return listen('corvanto://prefs-patch', (payload) => {
    if (!isObject(payload) || typeof payload.id !== 'string') return;
    const id = payload.id;
    const kept = popoutChange(payload.patch);
    const answer = (body: Section) => emit('corvanto://prefs-saved', { id, ...body }).catch(() => undefined);
    if (!kept) {
      void answer({ error: 'preferences: nothing a popout may set' });
      return;
    }
    updateHere(kept).then(
      (prefs) => answer({ prefs }),
      (failure: unknown) => answer({ error: errorText(failure) }),
    );
  });
}

export function applyFontScale(scale: unknown): void {
  const px = isFontScale(scale) ? scale : DEFAULT_FONT_SCALE;
  document.documentElement.style.setProperty('--font-scale', `${px}px`);
  const rem = px;
  document.documentElement.classList.toggle('short-window', window.innerHeight < 52 * rem);
}
