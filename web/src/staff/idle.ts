// When the venue wants an idle terminal locked or covered: four venue settings, as the engine reads
// them (the lock itself is the engine's, which applies the same reading).
import type { SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import type { SettingEntry } from '../platform/settings';

export type IdleMode = 'none' | 'screensaver' | 'lock';
export type IdleSettings = { mode: IdleMode; afterMinutes: number | null; coverBeforeRoster: boolean; coverImage: string };

export const IDLE_KEYS = ['security.idleMode', 'security.lockAfterMinutes', 'security.coverBeforeRoster', 'security.coverImage'] as const;
export const LOCK_DELAYS = [1, 2, 5, 15, 30];

const MODES: readonly IdleMode[] = ['none', 'screensaver', 'lock'];

/** The four settings as the engine answered them; a key answered null reads as unset. */
export function idleSettingsOf(read: Pick<SettingsRead, (typeof IDLE_KEYS)[number]>): IdleSettings {
  const image = read['security.coverImage'] ?? '';
  return {
    mode: MODES.find((mode) => mode === read['security.idleMode']) ?? 'none',
    afterMinutes: read['security.lockAfterMinutes'] ?? null,
    coverBeforeRoster: read['security.coverBeforeRoster'] ?? false,
    coverImage: image.trim() !== '' ? image : '',
  };
}

/** Reads the four settings at once; a failed read counts as nothing set. */
export async function loadIdleSettings(): Promise<IdleSettings> {
  return idleSettingsOf(await readSettings(IDLE_KEYS).catch(() => ({})));
}

export const idleProtectionActive = (s: IdleSettings) => s.mode !== 'none' && s.afterMinutes !== null;

/** What choosing a mode writes, and the delay to show: a first protecting mode brings 5 minutes. */
export function idleModeChange(mode: IdleMode, afterMinutes: number | null): { entries: SettingEntry[]; afterMinutes: number | null } {
  if (mode !== 'none' && afterMinutes === null) {
    return { entries: [['security.idleMode', mode], ['security.lockAfterMinutes', 5]], afterMinutes: 5 };
  }
  return { entries: [['security.idleMode', mode]], afterMinutes };
}
