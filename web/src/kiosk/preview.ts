// The kiosk preview window: its query (written by the settings tab, read by the window, anything
// malformed ignored), its size on the monitor and the full-HD canvas it draws the kiosk in.
import { emitTo, listen } from '../events';
import { invoke } from '../ipc';
import { i18next } from '../i18n/i18n';

export const PREVIEW_LABEL = 'kiosk-preview';
// A page's own event (the program's are under corvanto://).
export const PREVIEW_EVENT = 'kiosk-preview-query';
export type PreviewQuery = { lng: string | null; try: string | null; at: string | null; device: string | null };

const LANGUAGE = /^[a-zA-Z]{2,3}(-[a-zA-Z0-9]{2,8})*$/;
const HASH = /^[0-9a-f]{64}$/;
const MOMENT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;
const DEVICE = /^[A-Za-z0-9_-]{1,100}$/;

function validMoment(text: string): boolean {
  const m = MOMENT.exec(text);
  if (!m) return false;
  const at = new Date(`${text}:00Z`);
  return !Number.isNaN(at.getTime()) && at.toISOString().slice(0, 16) === text;
}

export function readKioskPreviewQuery(search: string): PreviewQuery {
  const q = new URLSearchParams(search);
  const kept = (name: string, ok: (v: string) => boolean) => {
    const v = q.get(name);
    return v !== null && ok(v) ? v : null;
  };
  return {
    lng: kept('lng', (v) => LANGUAGE.test(v)),
    try: kept('try', (v) => v === 'default' || HASH.test(v)),
    at: kept('at', validMoment),
    device: kept('device', (v) => DEVICE.test(v)),
  };
}

export function kioskPreviewQuery(q: Partial<PreviewQuery>): string {
  const params = new URLSearchParams({ 'kiosk-preview': '1' });
  for (const name of ['lng', 'try', 'at', 'device'] as const) {
    const v = q[name];
    if (v) params.set(name, v);
  }
  return params.toString();
}

/**
 * The window's height (the monitor's less 96, within 480 and 1920) and its 9:16 width, both whole
 * pixels. The height is not rounded to a step: a 1080-pixel monitor gets its 984 whole.
 */
export function previewWindowSize(monitorHeight: number | null): { width: number; height: number } {
  const height = Math.floor(Math.min(1920, Math.max(480, monitorHeight === null ? 480 : monitorHeight - 96)));
  return { width: Math.floor((height * 9) / 16), height };
}

/** The full-HD canvas in the window's content box: portrait unless wider than high, never scaled up, centred. */
export function kioskPreviewCanvas(w: number, h: number): { width: number; height: number; scale: number; left: number; top: number } {
  const [width, height] = w > h ? [1920, 1080] : [1080, 1920];
  const scale = Math.min(1, w / width, h / height);
  return { width, height, scale, left: (w - width * scale) / 2, top: (h - height * scale) / 2 };
}

export type PreviewOptions = { skin?: string; at?: string; device?: string };

/**
 * Opens the preview at the size the monitor allows. A preview already open takes the new query in
 * place (this shell has no way to close a window for the page), and comes to the front.
 */
export async function openKioskPreview(options: PreviewOptions, title: string): Promise<void> {
  const query = kioskPreviewQuery({ lng: i18next.language, try: options.skin ?? null, at: options.at ?? null, device: options.device ?? null });
  const open = await invoke<unknown>('plugin:window|get_all_windows');
  if (Array.isArray(open) && open.includes(PREVIEW_LABEL)) {
    await emitTo(PREVIEW_LABEL, PREVIEW_EVENT, query);
    await invoke('plugin:window|set_focus', { label: PREVIEW_LABEL });
    return;
  }
  const monitor = typeof window.screen?.height === 'number' && window.screen.height > 0 ? window.screen.height : null;
  const { width, height } = previewWindowSize(monitor);
  await invoke('plugin:webview|create_webview_window', { options: { label: PREVIEW_LABEL, url: `/?${query}`, title, width, height } });
}

/** In the preview window: a new query from the settings tab replaces the page's own. */
export function followPreviewQuery(): () => void {
  return listen(PREVIEW_EVENT, (query) => {
    // Written again from what it reads, so only the preview's own parameters reach the address.
    if (typeof query === 'string') window.location.replace(`/?${kioskPreviewQuery(readKioskPreviewQuery(query))}`);
  });
}
