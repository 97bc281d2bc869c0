// The served kiosk skin handed over by the real reference pull (on a stand-in bridge) to the
// hand-off: who it writes as, waiting for someone who may, and only the latest descriptor applied.
import { afterEach, describe, expect, it, vi } from 'vitest';

import { releaseServedKioskSkin, resyncNow, type ServedKioskSkin } from '../../backoffice/sync';
import { setTransport } from '../../ipc';
import { resetStaffState, staffState } from '../../staff/state';
import { installStandIn, type StandIn } from '../../testing/bridge';
import { startServedSkinHandOff, type ServedSkinRunner } from './served-hand-off';

const SKIN_A = { url: 'https://bo.example/skins/a.corvantokiosk', sha256: 'a'.repeat(64) };
const SKIN_B = { url: 'https://bo.example/skins/b.corvantokiosk', sha256: 'b'.repeat(64) };
const STATUS = { paired: true, host: 'bo', loopbackOrigin: null, connectionId: null, connectionName: null, connectionMismatch: null, apiVersion: '2.3.0', capabilities: {}, purchasingScope: null };
const PERMISSIONS: Record<string, string[]> = { ana: ['venue.write', 'backoffice.write'], tom: ['order.write'] };
const person = (id: string) => ({ id, name: id, role: id === 'ana' ? 'manager' : 'waiter', active: true, hasPin: true });

let stop: (() => void) | undefined;
afterEach(() => {
  stop?.();
  stop = undefined;
  resetStaffState();
  setTransport(undefined);
});

function bridge(served: { skin: ServedKioskSkin | null | undefined }): StandIn {
  return installStandIn({
    backoffice_resync: () => ({ ok: true, imageUrls: [], ...(served.skin !== undefined ? { kioskSkin: served.skin } : {}) }),
    backoffice_status: () => STATUS,
    get_permissions: (args) => PERMISSIONS[String(args.staffId)] ?? [],
    report_presence: () => null,
    set_venue_config_as: () => [],
    images_prune: () => 0,
  });
}

/** A runner that records what it was handed and writes one setting through the writer it got. */
function recording() {
  const handed: (ServedKioskSkin | null)[] = [];
  const run = vi.fn<ServedSkinRunner>(async (skin, write) => {
    handed.push(skin);
    await write([['kiosk.skin', skin ? skin.sha256 : null]]);
    return skin ? 'worn' : 'reverted';
  });
  return { handed, run };
}

async function signIn(id: string) {
  staffState.login(person(id));
  await vi.waitFor(() => expect(staffState.get().permissions).not.toBeNull());
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the served kiosk skin after a reference pull', () => {
  it('waits with nobody signed in and for a waiter, then is written as the manager who signs in', async () => {
    const served = { skin: SKIN_A as ServedKioskSkin | null | undefined };
    const b = bridge(served);
    const { handed, run } = recording();
    stop = startServedSkinHandOff(run);
    await resyncNow();
    await settled();
    expect(run).not.toHaveBeenCalled();
    await signIn('tom');
    await settled();
    expect(run).not.toHaveBeenCalled();
    // A second pull serving another skin replaces the one waiting.
    served.skin = SKIN_B;
    await resyncNow();
    staffState.logout();
    await signIn('ana');
    await vi.waitFor(() => expect(handed).toEqual([SKIN_B]));
    expect(b.callsOf('set_venue_config_as')).toEqual([{ actorStaffId: 'ana', entries: [['kiosk.skin', SKIN_B.sha256]] }]);
    expect(b.callsOf('set_venue_config')).toEqual([]);
    // Signing in again hands nothing over again.
    staffState.logout();
    await signIn('ana');
    await settled();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('runs at once for a signed-in manager, with none when the back office stops serving one or the venue leaves it', async () => {
    const served = { skin: SKIN_A as ServedKioskSkin | null | undefined };
    bridge(served);
    const { handed, run } = recording();
    stop = startServedSkinHandOff(run);
    await signIn('ana');
    await resyncNow();
    await vi.waitFor(() => expect(handed).toEqual([SKIN_A]));
    served.skin = null;
    await resyncNow();
    await vi.waitFor(() => expect(handed).toEqual([SKIN_A, null]));
    // A pull whose answer says nothing of kiosk skins (a standalone one) hands nothing over.
    served.skin = undefined;
    await resyncNow();
    await settled();
    expect(run).toHaveBeenCalledTimes(2);
    await releaseServedKioskSkin();
    await vi.waitFor(() => expect(handed).toEqual([SKIN_A, null, null]));
  });

  it('a sync that failed is tried again for the next person who may write; a stopped hand-off takes nothing', async () => {
    bridge({ skin: SKIN_A });
    const run = vi.fn<ServedSkinRunner>().mockResolvedValueOnce('failed').mockResolvedValue('worn');
    stop = startServedSkinHandOff(run);
    await signIn('ana');
    await resyncNow();
    await vi.waitFor(() => expect(run).toHaveBeenCalledTimes(1));
    staffState.logout();
    await signIn('ana');
    await vi.waitFor(() => expect(run).toHaveBeenCalledTimes(2));
    expect(run.mock.calls[1]?.[0]).toEqual(SKIN_A);
    stop();
    stop = undefined;
    await resyncNow();
    await settled();
    expect(run).toHaveBeenCalledTimes(2);
  });
});
