// A device's standing on the devices list: what it is doing now, from its registry row, the list
// of connected devices and the clock.
import type { ConnectedDevice, DeviceView } from '../generated/records';

export type Standing =
  | { kind: 'self' }
  | { kind: 'revoked' }
  | { kind: 'connected'; address: string }
  | { kind: 'never' }
  | { kind: 'long_ago'; at: Date }
  | { kind: 'seen'; minutes: number };

const LONG_AGO_MS = 172_800_000;

export function standingOf(device: Pick<DeviceView, 'id' | 'active' | 'lastSeenAt'>, connected: readonly ConnectedDevice[], masterDeviceId: string, now: number): Standing {
  if (device.id === masterDeviceId) return { kind: 'self' };
  if (!device.active) return { kind: 'revoked' };
  const link = connected.find((c) => c.deviceId === device.id);
  if (link) return { kind: 'connected', address: link.address };
  const seen = device.lastSeenAt ? Date.parse(device.lastSeenAt) : Number.NaN;
  if (Number.isNaN(seen)) return { kind: 'never' };
  if (now - seen > LONG_AGO_MS) return { kind: 'long_ago', at: new Date(seen) };
  return { kind: 'seen', minutes: Math.max(0, Math.floor((now - seen) / 60_000)) };
}

/** The standing's text: its key under corvanto.devices and the values it takes. */
export function standingText(standing: Standing, formatDate: (at: Date) => string): { key: string; values?: Record<string, unknown> } {
  switch (standing.kind) {
    case 'self':
      return { key: 'standing_self' };
    case 'revoked':
      return { key: 'standing_revoked' };
    case 'connected':
      return { key: 'standing_connected' };
    case 'never':
      return { key: 'standing_never' };
    case 'long_ago':
      return { key: 'standing_long_ago', values: { date: formatDate(standing.at) } };
    case 'seen':
      if (standing.minutes === 0) return { key: 'standing_seen_just_now' };
      if (standing.minutes < 60) return { key: 'standing_seen_minutes', values: { count: standing.minutes } };
      return { key: 'standing_seen_hours', values: { count: Math.floor(standing.minutes / 60) } };
  }
}

/** Where a standing falls in the "Last seen" sort: by group first, then by minutes within "seen". */
export function standingRank(standing: Standing): [number, number] {
  switch (standing.kind) {
    case 'self':
    case 'connected':
      return [0, 0];
    case 'seen':
      return [1, standing.minutes];
    case 'long_ago':
      return [2, 0];
    case 'never':
      return [3, 0];
    case 'revoked':
      return [4, 0];
  }
}
