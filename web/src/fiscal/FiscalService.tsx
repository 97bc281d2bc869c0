// The fiscalization service as the shell runs it: on the device the register's cable is on, every
// new cash payment is registered on the register and its receipt number recorded on the payment.
import { useEffect, useMemo, useRef } from 'react';

import { commands } from '../generated/bindings';
import type { SettingsRead } from '../generated/records';
import { onAnyEvent, readSettingOrNull, readSettings, submit } from '../platform/client';
import { logger } from '../logger';
import { showToast } from '../platform/toasts';
import { useVenueSettings } from '../platform/venue-settings';
import { heldSecrets, type FiscalPlug } from './plug';
import { serialFiscalPort } from './port';
import { buildDriver, fiscalFailedHint, fiscalPathOf, fiscalService, ownsDevice, readCountry, type DriverChoice } from './service';

const NOTICE_MS = 12_000;

async function loadChoice(): Promise<DriverChoice> {
  // Unreadable settings choose no register, as none stored would.
  const [fiscal, country, secretsSet] = await Promise.all([
    readSettings(['fiscal.path', 'fiscal.device']).catch((): SettingsRead => ({})), readSettingOrNull('venue.country'), heldSecrets(),
  ]);
  return { path: fiscalPathOf(fiscal['fiscal.path']), country: readCountry(country), device: fiscal['fiscal.device'] ?? null, secretsSet };
}

async function thisDevice(): Promise<{ isMaster: boolean; deviceId: string | null }> {
  const profile = await commands.getDeviceProfile().catch(() => null);
  return { isMaster: profile?.role === 'master', deviceId: profile?.deviceId ?? null };
}

/** The register close's Z reading: taken from the register when this device drives it. */
export async function takeZReading(): Promise<{ kind: 'taken'; zRef: string } | { kind: 'elsewhere' } | { kind: 'none' }> {
  const choice = await loadChoice();
  if (!choice.device) return { kind: 'none' };
  if (!ownsDevice(choice.device.ownerDeviceId, await thisDevice())) return { kind: 'elsewhere' };
  const plug = buildDriver(choice, serialFiscalPort);
  if (!plug) return { kind: 'none' };
  return { kind: 'taken', zRef: (await plug.zReport()).zRef };
}

export function FiscalService() {
  const choice = useVenueSettings<DriverChoice | null>(loadChoice, null);
  const plug = useRef<FiscalPlug | null>(null);

  useEffect(() => {
    let live = true;
    plug.current = null;
    if (!choice || !choice.device) return;
    const owner = choice.device.ownerDeviceId;
    void thisDevice().then((self) => {
      if (!live || !ownsDevice(owner, self)) return;
      try {
        plug.current = buildDriver(choice, serialFiscalPort);
      } catch (failure) {
        void logger.error(`fiscal driver could not be built: ${failure instanceof Error ? failure.message : String(failure)}`).catch(() => undefined);
      }
    });
    return () => {
      live = false;
    };
  }, [choice]);

  const service = useMemo(
    () =>
      fiscalService({
        plug: () => plug.current,
        getOrder: async (orderId) => {
          const result = await commands.getOrder({ orderId });
          return result.status === 'ok' ? result.data : null;
        },
        fiscalize: async (tenderId, fiscalReceiptRef) => (await submit('tender.fiscalize', { tenderId, fiscalReceiptRef }, { deviceId: null, staffId: 'fiscal-device' })).status === 'ok',
        notify: (message) => {
          void logger.error(`fiscalization failed: ${message}`).catch(() => undefined);
          showToast({ tone: 'error', title: message, detail: fiscalFailedHint(), ms: NOTICE_MS });
        },
        now: () => Date.now(),
      }),
    [],
  );
  useEffect(() => onAnyEvent((event) => event && void service.handle(event)), [service]);
  return null;
}
