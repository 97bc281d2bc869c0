// When the venue wants an idle terminal locked or covered: four venue settings, read as text.
import { commands } from '../generated/bindings';

export type IdleMode = 'none' | 'screensaver' | 'lock';
export type IdleSettings = { mode: IdleMode; afterMinutes: number | null; coverBeforeRoster: boolean; coverImage: string };

export const IDLE_KEYS = ['security.idleMode', 'security.lockAfterMinutes', 'security.coverBeforeRoster', 'security.coverImage'] as const;
export const LOCK_DELAYS = [1, 2, 5, 15, 30];

/** The four settings' texts (null when missing) read into the settings. */
export function idleSettingsOf([mode, after, cover, image]: (string | null)[]): IdleSettings {
  const minutes = after === null || after === undefined || after.trim() === '' ? NaN : Number(after);
  const afterMinutes = Number.isFinite(minutes) && minutes > 0 ? minutes : null;
  const known = mode === 'none' || mode === 'screensaver' || mode === 'lock';
  return {
    mode: known ? mode : afterMinutes !== null ? 'lock' : 'none',
    afterMinutes,
    coverBeforeRoster: cover === 'true',
    coverImage: image && image.trim() !== '' ? image : '',
  };
}

/** Reads the four settings at once; a failed read counts as missing. */
export async function loadIdleSettings(): Promise<IdleSettings> {
  const texts = await Promise.all(
    IDLE_KEYS.map(async (key) => {
      const result = await commands.getVenueConfig({ key }).catch(() => null);
      return result?.status === 'ok' && typeof result.data === 'string' ? result.data : null;
    }),
  );
  return idleSettingsOf(texts);
}

export const idleProtectionActive = (s: IdleSettings) => s.mode !== 'none' && s.afterMinutes !== null;

/** What choosing a mode writes, and the delay to show: a first protecting mode brings 5 minutes. */
export function idleModeChange(mode: IdleMode, afterMinutes: number | null): { entries: [string, string][]; afterMinutes: number | null } {
  if (mode !== 'none' && afterMinutes === null) {
    return { entries: [['security.idleMode', mode], ['security.lockAfterMinutes', '5']], afterMinutes: 5 };
  }
  return { entries: [['security.idleMode', mode]], afterMinutes };
}
