// The capture hooks a screen runs: the keyboard wedge or the serial port, as the venue's scan
// settings choose, and the shell's hand-over of a handheld's scans.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import { translate } from '../i18n/i18n';
import { failureLine } from '../platform/failure-text';
import { isObject } from '../platform/guards';
import { diagnosticOf, handoverTaker, serialEnding, wedgeCapture, type OnScan, type WedgeOptions } from './capture';
import { serialIdleMs, type ScanSettings } from './settings';

export const SERIAL_SCAN_EVENT = 'pos-hardware://serial-scan';
export const SERIAL_ERROR_EVENT = 'pos-hardware://serial-error';

export function useWedgeScanner(options: WedgeOptions & { enabled: boolean }): void {
  const latest = useRef(options);
  latest.current = options;
  // Listening before the paint: whatever shows the scanner as ready is never ahead of it.
  useLayoutEffect(() => {
    if (!options.enabled) return;
    const capture = wedgeCapture(() => latest.current);
    const onKey = (e: KeyboardEvent) => capture.keyDown(e);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      capture.dispose();
    };
  }, [options.enabled]);
}

/** Listens to the port's scans and errors, then opens it; closes it when the screen goes. Answers the error to show, or null. */
export function useSerialScanner({ enabled, port, baud, idleMs, onScan }: { enabled: boolean; port: string; baud: number; idleMs: number; onScan: OnScan }): string | null {
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(onScan);
  latest.current = onScan;
  useEffect(() => {
    setError(null);
    if (!enabled || port === '') return;
    let live = true;
    const stopScans = listen(SERIAL_SCAN_EVENT, (payload) => {
      if (!isObject(payload) || payload.port !== port || typeof payload.text !== 'string' || payload.text === '') return;
      const bytes = Array.isArray(payload.bytes) ? payload.bytes.filter((b): b is number => typeof b === 'number') : undefined;
      latest.current(payload.text, diagnosticOf(payload.text, 'serial', serialEnding(payload.terminatedBy), undefined, bytes));
    });
    const stopErrors = listen(SERIAL_ERROR_EVENT, (payload) => {
      if (!isObject(payload) || payload.port !== port || typeof payload.message !== 'string') return;
      setError(payload.message === '' ? null : payload.message);
    });
    void commands.openSerialScanner({ path: port, baud, idleMs }).then((result) => {
      if (live && result.status === 'error') setError(failureLine(result.error, translate, 'settings'));
    });
    return () => {
      live = false;
      stopScans();
      stopErrors();
      void commands.closeSerialScanner({ path: port });
    };
  }, [enabled, port, baud, idleMs]);
  return error;
}

/** The venue's scanner as its settings say: answers the serial port's error, or null. */
export function useScanner(settings: ScanSettings | null, onScan: OnScan, extra: { onProgress?: (n: number | null) => void; captureInInputs?: boolean } = {}): string | null {
  const on = settings !== null && settings.enabled;
  useWedgeScanner({
    enabled: on && settings.transport === 'wedge',
    terminator: settings?.terminator ?? 'enter',
    idleMs: settings?.idleMs ?? 60,
    onScan,
    onProgress: extra.onProgress,
    captureInInputs: extra.captureInInputs,
  });
  return useSerialScanner({
    enabled: on && settings.transport === 'serial',
    port: settings?.serialPort ?? '',
    baud: settings?.serialBaud ?? 9600,
    idleMs: settings ? serialIdleMs(settings) : 0,
    onScan,
  });
}

/** The shell's hand-over ("corvanto:scan" window events) to `take`, while the screen is shown. */
export function useHandover(take: (text: string) => void, enabled = true): void {
  const latest = useRef(take);
  latest.current = take;
  useEffect(() => {
    if (!enabled) return;
    const taker = handoverTaker((text) => latest.current(text));
    const onScan = (e: Event) => {
      const detail: unknown = e instanceof CustomEvent ? e.detail : null;
      if (typeof detail === 'string') taker(detail, Date.now());
    };
    window.addEventListener('corvanto:scan', onScan);
    return () => window.removeEventListener('corvanto:scan', onScan);
  }, [enabled]);
}
