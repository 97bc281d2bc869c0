// What the assistants tab decides without the screen: which devices are assistants, whom each
// acts for, and where a shown connection code stands.
import type { DeviceView, StaffView } from '../generated/records';

export const assistantsOf = (devices: readonly DeviceView[]) => devices.filter((d) => d.role === 'agent' && d.active);

/** The name of the person an assistant acts for; their id when they are no longer listed; null for nobody. */
export function actsAs(device: Pick<DeviceView, 'actorStaffId'>, staff: readonly Pick<StaffView, 'id' | 'name'>[]): string | null {
  const id = device.actorStaffId;
  if (!id) return null;
  return staff.find((s) => s.id === id)?.name ?? id;
}

export type CodeStanding = { kind: 'live'; left: number } | { kind: 'expired' } | { kind: 'gone' };

/** Expired once no whole second is left; gone when the last answer for this same code said it is not live. */
export function codeStanding(code: { code: string; ttlSeconds: number; receivedAt: number }, alive: { code: string; live: boolean } | null, now: number): CodeStanding {
  const left = Math.max(0, code.ttlSeconds - Math.floor((now - code.receivedAt) / 1000));
  if (left === 0) return { kind: 'expired' };
  if (alive !== null && alive.code === code.code && !alive.live) return { kind: 'gone' };
  return { kind: 'live', left };
}
