// The "Receiving" settings as the tab edits them, and the entries a save writes: numbers typed as
// text are settled here, so that what the intake reads is always a number it can use.
import { chimeFor, CHIME_EVENTS, DEFAULT_CHIMES, type ChimeEvent, type Sound } from '../../intake/chimes';
import { DEFAULT_ACCEPT_WINDOW_MINUTES, DEFAULT_NOT_COLLECTED_MINUTES } from '../../platform/intake-link';
import { isObject } from '../../platform/guards';
import type { SettingEntry } from '../../platform/settings';

export const DEFAULT_PREP_MINUTES = 15;

export type ListingAccept = { mode: 'venue' | 'on' | 'off'; prep: string };
export type ReceivingForm = {
  autoAccept: boolean;
  prep: string;
  /** By "<bridgeVenueId>::<platform>". */
  listings: Record<string, ListingAccept>;
  acceptWindow: string;
  byPlatform: Record<string, string>;
  notCollected: string;
  chimes: Record<ChimeEvent, Sound>;
};

/** What a number field keeps of a keystroke: digits, and a leading minus the save then settles. */
export const typedNumber = (text: string) => text.replace(/(?!^-)[^\d]/g, '');

const numberOf = (text: string): number | null => {
  if (text.trim() === '') return null;
  const n = Number(text.trim());
  return Number.isFinite(n) ? n : null;
};

const shown = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? String(n) : '');

export type StoredReceiving = {
  autoAccept: { enabled: boolean | null; prepTimeMinutes: number | null; listings: unknown } | null | undefined;
  acceptWindowMinutes: number | null | undefined;
  acceptWindowByPlatform: Record<string, number> | null | undefined;
  notCollected: unknown;
  chimes?: unknown;
};

/** Each alert's sound as stored, its default where none or an unknown one is. */
export function chimesOf(stored: unknown): Record<ChimeEvent, Sound> {
  const out = { ...DEFAULT_CHIMES };
  for (const event of CHIME_EVENTS) out[event] = chimeFor(event, stored);
  return out;
}

/** The form of what is stored. */
export function receivingForm(stored: StoredReceiving): ReceivingForm {
  const listings: Record<string, ListingAccept> = {};
  const kept = stored.autoAccept?.listings;
  if (isObject(kept)) {
    for (const [key, entry] of Object.entries(kept)) {
      if (!isObject(entry) || typeof entry.enabled !== 'boolean') continue;
      const prep = typeof entry.prepTimeMinutes === 'number' && entry.prepTimeMinutes > 0 ? String(entry.prepTimeMinutes) : '';
      listings[key] = { mode: entry.enabled ? 'on' : 'off', prep };
    }
  }
  const byPlatform: Record<string, string> = {};
  for (const [platform, minutes] of Object.entries(stored.acceptWindowByPlatform ?? {})) byPlatform[platform] = shown(minutes);
  return {
    autoAccept: stored.autoAccept?.enabled === true,
    prep: shown(stored.autoAccept?.prepTimeMinutes ?? DEFAULT_PREP_MINUTES),
    listings,
    acceptWindow: shown(stored.acceptWindowMinutes ?? DEFAULT_ACCEPT_WINDOW_MINUTES),
    byPlatform,
    notCollected: shown(typeof stored.notCollected === 'number' ? stored.notCollected : DEFAULT_NOT_COLLECTED_MINUTES),
    chimes: chimesOf(stored.chimes),
  };
}

/** What a save writes, every number settled. */
export function receivingWrite(form: ReceivingForm): SettingEntry[] {
  const prep = numberOf(form.prep);
  const listings: Record<string, { enabled: boolean; prepTimeMinutes?: number }> = {};
  for (const [key, entry] of Object.entries(form.listings)) {
    // "As the venue" keeps no entry: the listing follows the venue's switch.
    if (entry.mode === 'venue') continue;
    const own = numberOf(entry.prep);
    listings[key] = entry.mode === 'on' && own !== null && own > 0 ? { enabled: true, prepTimeMinutes: Math.round(own) } : { enabled: entry.mode === 'on' };
  }
  const windowMinutes = numberOf(form.acceptWindow);
  const byPlatform: Record<string, number> = {};
  for (const [platform, text] of Object.entries(form.byPlatform)) {
    const n = numberOf(text);
    if (n !== null && n >= 0) byPlatform[platform] = Math.round(n);
  }
  const notCollected = numberOf(form.notCollected);
  return [
    ['intake.autoAccept', { enabled: form.autoAccept, prepTimeMinutes: prep !== null && prep > 0 ? Math.round(prep) : DEFAULT_PREP_MINUTES, listings }],
    ['intake.acceptWindowMinutes', windowMinutes !== null && windowMinutes >= 0 ? windowMinutes : DEFAULT_ACCEPT_WINDOW_MINUTES],
    ['intake.acceptWindowByPlatform', byPlatform],
    ['intake.chimes', { ...form.chimes }],
    ['intake.notCollectedAfterMinutes', notCollected !== null && notCollected > 0 ? notCollected : DEFAULT_NOT_COLLECTED_MINUTES],
  ];
}
