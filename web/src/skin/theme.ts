// Light, dark or the system's scheme: the dark class, the skin's palette for it, the window's own
// theme and the boot paint, kept in step while the page lives.
import { useEffect, useSyncExternalStore } from 'react';

import { invoke, insideShell } from '../ipc';
import type { ThemeMode } from '../platform/preferences';
import { rememberBootPaint } from './boot-paint';
import { applySkinColors } from './skin';

let mode: ThemeMode = 'system';
const listeners = new Set<() => void>();

export function themeMode(): ThemeMode {
  return mode;
}

export function setThemeMode(next: ThemeMode): void {
  if (next === mode) return;
  mode = next;
  for (const listener of [...listeners]) listener();
}

function systemDark(): boolean {
  return window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;
}

function paint(current: ThemeMode): boolean {
  const dark = current === 'dark' || (current === 'system' && systemDark());
  document.documentElement.classList.toggle('dark', dark);
  applySkinColors(dark);
  rememberBootPaint(current);
  return dark;
}

export function applyThemeMode(next: unknown): void {
  const chosen: ThemeMode = next === 'light' || next === 'dark' ? next : 'system';
  paint(chosen);
  setThemeMode(chosen);
}

/** The root's hook: repaints on a change of mode or of the system's scheme. */
export function useFollowTheme(): void {
  const current = useSyncExternalStore(
    (notify) => {
      listeners.add(notify);
      return () => listeners.delete(notify);
    },
    themeMode,
  );
  useEffect(() => {
    const apply = () => {
      const dark = paint(current);
      if (insideShell()) invoke('plugin:window|set_theme', { theme: dark ? 'dark' : 'light' }).catch(() => undefined);
    };
    apply();
    const query = window.matchMedia?.('(prefers-color-scheme: dark)');
    query?.addEventListener('change', apply);
    return () => query?.removeEventListener('change', apply);
  }, [current]);
}
