// The venue's scale settings, each read from its own key, and how a HID device is named to staff.
import type { HidScaleInfo } from '../generated/records';
import { readSettingTextOrNull } from '../platform/settings';

export type ScaleSettings = { enabled: boolean; device: string; deviceSerial: string };
export const SCALE_KEYS = { enabled: 'scale.enabled', device: 'scale.device', deviceSerial: 'scale.deviceSerial' } as const;

export const readScaleSettings = (text: (key: string) => string | null): ScaleSettings => ({
  enabled: text(SCALE_KEYS.enabled) === 'true',
  device: (text(SCALE_KEYS.device) ?? '').trim(),
  deviceSerial: (text(SCALE_KEYS.deviceSerial) ?? '').trim(),
});

export async function loadScaleSettings(): Promise<ScaleSettings> {
  const [enabled, device, serial] = await Promise.all(Object.values(SCALE_KEYS).map((key) => readSettingTextOrNull(key)));
  const stored: Record<string, string | null> = { [SCALE_KEYS.enabled]: enabled ?? null, [SCALE_KEYS.device]: device ?? null, [SCALE_KEYS.deviceSerial]: serial ?? null };
  return readScaleSettings((key) => stored[key] ?? null);
}

/** What the page's save writes: the device and its serial, never the switch. */
export const scaleDeviceEntries = (s: ScaleSettings): [string, string][] => [
  [SCALE_KEYS.device, s.device.trim()],
  [SCALE_KEYS.deviceSerial, s.deviceSerial.trim()],
];

const hex4 = (n: number) => n.toString(16).padStart(4, '0');

/** "Maker Product", else "vvvv:pppp", then " · serial" when the device has one. */
export function scaleLabel(d: HidScaleInfo): string {
  const named = [d.manufacturer, d.product].filter((x): x is string => !!x && x.trim() !== '').join(' ');
  const base = named || `${hex4(d.vid)}:${hex4(d.pid)}`;
  return d.serialNumber ? `${base} · ${d.serialNumber}` : base;
}
