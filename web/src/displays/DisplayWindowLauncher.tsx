// The till's entries that open the kitchen screen and the guest-facing windows beside it, each
// only while its setting allows it. An open window is brought to the front, never opened twice.
import { invoke } from '../ipc';
import { useT } from '../i18n/react';
import { useDisplaySettings, type DisplaySettings } from './settings';
import './displays.css';

export type WindowEntry = { label: string; url: string; titleKey: string; short: string; icon: string };

const KITCHEN: WindowEntry = { label: 'kds', url: '/?kds=1', titleKey: 'corvanto.shell.kds_window', short: 'KDS', icon: '▤' };
const ORDER: WindowEntry = {
  label: 'display-order',
  url: '/?display=order',
  titleKey: 'corvanto.shell.display_window',
  short: 'CD',
  icon: '▭',
};
const PICKUP: WindowEntry = {
  label: 'display-pickup',
  url: '/?display=pickup',
  titleKey: 'corvanto.shell.pickup_window',
  short: 'PB',
  icon: '▦',
};
const CAMERAS: WindowEntry = {
  label: 'display-cameras',
  url: '/?display=cameras',
  titleKey: 'corvanto.shell.camera_wall_window',
  short: 'CW',
  icon: '▣',
};
const MOBILE_HOSTS = ['android', 'ios'];

/** The entries the settings allow; the kitchen screen also while they are still being read. */
export function launcherEntries(config: DisplaySettings | null): WindowEntry[] {
  return [
    ...(config?.kdsScreens === false ? [] : [KITCHEN]),
    ...(config?.orderDisplay.enabled ? [ORDER] : []),
    ...(config?.pickupBoard.enabled ? [PICKUP] : []),
    ...(config?.cameraWall.enabled ? [CAMERAS] : []),
  ];
}

/** Brings the window with this label to the front, or creates it 1280 × 800. */
export async function openDisplayWindow(entry: WindowEntry, title: string): Promise<void> {
  const open = await invoke<unknown>('plugin:window|get_all_windows');
  if (Array.isArray(open) && open.includes(entry.label)) {
    await invoke('plugin:window|set_focus', { label: entry.label });
    return;
  }
  await invoke('plugin:webview|create_webview_window', {
    options: { label: entry.label, url: entry.url, title, width: 1280, height: 800 },
  });
}

export function DisplayWindowLauncher({ platform, folded = false }: { platform: string; folded?: boolean }) {
  const { t } = useT();
  const { config } = useDisplaySettings();
  if (MOBILE_HOSTS.includes(platform)) return null;
  const entries = launcherEntries(config);
  const open = (entry: WindowEntry) =>
    openDisplayWindow(entry, t(entry.titleKey)).catch((failure: unknown) => console.error(`${entry.label} window failed to open`, failure));
  const [entry] = entries;
  if (entries.length === 1 && entry) {
    return (
      <div className="display-launcher">
        <button type="button" className="display-launcher__wide" aria-label={t(entry.titleKey)} onClick={() => void open(entry)}>
          <span aria-hidden="true">{entry.icon}</span>
          {folded ? null : <span>{t(entry.titleKey)}</span>}
        </button>
      </div>
    );
  }
  if (entries.length === 0) return null;
  return (
    <div className="display-launcher">
      {entries.map((entry) => (
        <button
          key={entry.label}
          type="button"
          className="display-launcher__compact"
          aria-label={t(entry.titleKey)}
          title={t(entry.titleKey)}
          onClick={() => void open(entry)}
        >
          <span aria-hidden="true">{entry.icon}</span>
          <span aria-hidden="true">{entry.short}</span>
        </button>
      ))}
    </div>
  );
}
