// What the next start paints before the page loads: the theme mode and the skin's background
// and muted text colours, kept in local storage for the page and in the store for the back end.
import { insideShell, invoke } from '../ipc';
import { currentSkin } from './skin';

export function bootPaintRecord(mode: string): { mode: string; light: string; dark: string; lightMuted: string; darkMuted: string } {
  const { light, dark } = currentSkin().colors;
  return {
    mode,
    light: light.background ?? '',
    dark: dark.background ?? '',
    lightMuted: light['text-muted'] ?? '',
    darkMuted: dark['text-muted'] ?? '',
  };
}

export function rememberBootPaint(mode: string): void {
  try {
    const record = bootPaintRecord(mode);
    const text = JSON.stringify(record);
    if (localStorage.getItem('boot_paint') === text) return;
    localStorage.setItem('boot_paint', text);
    if (!insideShell()) return;
    void (async () => {
      await invoke('plugin:store|set', { path: 'pos-storage.json', key: 'boot_paint', value: record });
      await invoke('plugin:store|save', { path: 'pos-storage.json' });
    })().catch(() => undefined);
  } catch {
    // Local storage that refuses: nothing is remembered.
  }
}
