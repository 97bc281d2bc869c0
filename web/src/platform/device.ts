// Which device this window runs on, as its profile says: read once when a screen mounts; and the
// policy a manager sets for it.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { EventOf } from './client';
import { isObject } from './guards';

export function useDeviceId(): string | null {
  const [deviceId, setDeviceId] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    commands.getDeviceProfile().then(
      (profile) => live && setDeviceId(isObject(profile) && typeof profile.deviceId === 'string' ? profile.deviceId : null),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return deviceId;
}

export type ShellDevice = { deviceId: string | null; training: boolean };

export function useShellDevice(): ShellDevice {
  const [device, setDevice] = useState<ShellDevice>({ deviceId: null, training: false });
  useEffect(() => {
    let live = true;
    commands.getDeviceProfile().then(
      (profile) => {
        if (!live || !isObject(profile)) return;
        const deviceId = typeof profile.deviceId === 'string' ? profile.deviceId : null;
        setDevice({ deviceId, training: isObject(profile.training) });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return device;
}

/**
 * The device and the jobs a "device.policy_set" event names. Its payload has no record yet, so it
 * is read here by checking; null when it is not an object.
 */
export function policySet(event: EventOf<'device.policy_set'>): { deviceId: unknown; jobs: unknown } | null {
  const payload = event.payload;
  if (!isObject(payload)) return null;
  return { deviceId: payload.deviceId, jobs: isObject(payload.policy) ? payload.policy.jobs : undefined };
}
