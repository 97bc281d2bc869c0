// The venue's scale settings, each read from its own key, and how a HID device is named to staff.
import type { HidScaleInfo, SettingsRead } from '../generated/records';
import { readSettings } from '../platform/client';
import type { SettingEntry } from '../platform/settings';

export type ScaleSettings = { enabled: boolean; device: string; deviceSerial: string };
const SCALE_KEYS = ['scale.enabled', 'scale.device', 'scale.deviceSerial'] as const;

export const readScaleSettings = (read: SettingsRead): ScaleSettings => ({
  enabled: read['scale.enabled'] === true,
  device: (read['scale.device'] ?? '').trim(),
  deviceSerial: (read['scale.deviceSerial'] ?? '').trim(),
});

export async function loadScaleSettings(): Promise<ScaleSettings> {
  return readScaleSettings(await readSettings(SCALE_KEYS).catch((): SettingsRead => ({})));
}

/** What the page's save writes: the device and its serial, never the switch. */
export const scaleDeviceEntries = (s: ScaleSettings): SettingEntry[] => [
  ['scale.device', s.device.trim()],
  ['scale.deviceSerial', s.deviceSerial.trim()],
];

const hex4 = (n: number) => n.toString(16).padStart(4, '0');

/** "Maker Product", else "vvvv:pppp", then " · serial" when the device has one. */
export function scaleLabel(d: HidScaleInfo): string {
  const named = [d.manufacturer, d.product].filter((x): x is string => !!x && x.trim() !== '').join(' ');
  const base = named || `${hex4(d.vid)}:${hex4(d.pid)}`;
  return d.serialNumber ? `${base} · ${d.serialNumber}` : base;
}
