// One-shot calls to the order bridge for one bridge venue, with the master's shared session. Where
// the bridge address or the device credential is missing every call fails with one text.
import { commands } from '../../generated/bindings';
import { translate } from '../../i18n/i18n';
import { BridgeClient } from '../../intake/client';
import { takeSharedSession } from '../../intake/session';
import { intakeBridgeUrl } from '../../platform/intake-link';

export class NotConnected extends Error {}

export async function withBridge<T>(bridgeVenueId: string, use: (client: BridgeClient, deviceId: () => string | null) => Promise<T>): Promise<T> {
  const baseUrl = await intakeBridgeUrl();
  const enrolled = await commands.secretIsSet({ key: 'intake_device' }).then((a) => a.status === 'ok' && a.data === true, () => false);
  if (!baseUrl || !enrolled) throw new NotConnected(translate('corvanto.menu_page.not_connected'));
  const lease = takeSharedSession(baseUrl);
  try {
    return await use(new BridgeClient(baseUrl, bridgeVenueId, { session: lease.session }), () => lease.session.deviceId ?? null);
  } finally {
    lease.release();
  }
}
