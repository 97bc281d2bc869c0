// The last reading of one scale and its last error. The events are listened to before the scale
// is opened, so the first reading is not missed.
import { useEffect, useState } from 'react';

import { listen } from '../../events';
import { commands } from '../../generated/bindings';
import { translate } from '../../i18n/i18n';
import { failureLine } from '../../platform/failure-text';
import { isObject } from '../../platform/guards';
import type { ScaleReading } from './scale';

export type ScaleState = { reading: (ScaleReading & { arrivedAt: number }) | null; error: string | null };

const HEARTBEAT_MS = 500;

export function useScaleReading(path: string | null): ScaleState {
  const [state, setState] = useState<ScaleState>({ reading: null, error: null });
  useEffect(() => {
    if (!path) return;
    const stopReading = listen('pos-hardware://scale-reading', (payload) => {
      if (!isObject(payload) || payload.path !== path) return;
      const { status, unit, valueMilli } = payload;
      if (typeof status !== 'string' || typeof unit !== 'string' || typeof valueMilli !== 'number') return;
      setState((now) => ({ ...now, reading: { path, status, unit, valueMilli, arrivedAt: Date.now() } }));
    });
    const stopError = listen('pos-hardware://scale-error', (payload) => {
      if (!isObject(payload) || payload.path !== path) return;
      setState((now) => ({ ...now, error: typeof payload.message === 'string' ? payload.message : '' }));
    });
    void commands.openScale({ path, heartbeatMs: HEARTBEAT_MS }).then((result) => {
      if (result.status === 'error') setState((now) => ({ ...now, error: failureLine(result.error, translate, 'settings') }));
    });
    return () => {
      stopReading();
      stopError();
      void commands.closeScale({ path });
    };
  }, [path]);
  return state;
}
