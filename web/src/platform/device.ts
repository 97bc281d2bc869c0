// Which device this window runs on, as its profile says: read once when a screen mounts.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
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
