// One-shot calls to the order bridge for one bridge venue, on the master's shared session,
// released when the call is done. Without the bridge address or the device credential every call
// fails with one text.
import { commands } from '../generated/bindings';
import { translate } from '../i18n/i18n';
import { intakeBridgeUrl } from '../platform/intake-link';
import { BridgeClient } from './client';
import { takeSharedSession } from './session';

export class NotConnected extends Error {}

export async function withVenueClient<T>(bridgeVenueId: string, call: (client: BridgeClient) => Promise<T>): Promise<T> {
  const baseUrl = await intakeBridgeUrl();
  const enrolled = await commands.secretIsSet({ key: 'intake_device' }).then((a) => a.status === 'ok' && a.data === true, () => false);
  if (!baseUrl || !enrolled) throw new NotConnected(translate('corvanto.menu_page.not_connected'));
  const lease = takeSharedSession(baseUrl);
  try {
    return await call(new BridgeClient(baseUrl, bridgeVenueId, { session: lease.session }));
  } finally {
    lease.release();
  }
}
