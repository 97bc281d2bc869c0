// Handing a feed over on a stand-in bridge: the settings written as the person signed in, the
// feed's places cleared so the whole history is offered again, and the back end's run at once
// reported as it answered it.
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { shareFeed } from './feeds';

afterEach(() => {
  setTransport(undefined);
});

describe('switching a feed on', () => {
  it('customers: saves the source, offers the whole history again, and says when the office could not be reached', async () => {
    const b = installStandIn({
      set_venue_config_as: () => [],
      backoffice_feed_run: () => ({ feed: 'customers', sent: 0, refused: 0, received: 0, waiting: 'HTTP_503' }),
    }, { sync_customers_pushed: '1:1', sync_customers_cursor: 9, sync_customer_orders_pushed: '1:1', sync_loyalty_pushed: '1:1' });
    const shared = await shareFeed('customers', true, 's1');
    expect(b.callsOf('set_venue_config_as')).toEqual([{ actorStaffId: 's1', entries: [['customers.source', 'backoffice']] }]);
    expect(b.callsOf('backoffice_feed_run')).toEqual([{ feed: 'customers' }]);
    expect(shared).toEqual({ saved: true, run: { feed: 'customers', sent: 0, refused: 0, received: 0, waiting: 'HTTP_503' } });
    expect(['sync_customers_pushed', 'sync_customers_cursor', 'sync_customer_orders_pushed', 'sync_loyalty_pushed'].map((k) => b.store.has(k)))
      .toEqual([false, false, false, true]);
  });

  it('turning customers off takes loyalty back too, and a refused save or a missing scope is told', async () => {
    const b = installStandIn({ set_venue_config_as: () => [], backoffice_status: () => ({ paired: true, purchasingScope: null }) });
    expect(await shareFeed('customers', false, 's1')).toEqual({ saved: true });
    expect(b.callsOf('set_venue_config_as')[0]!.entries).toEqual([['customers.source', 'local'], ['loyalty.source', 'local']]);
    expect(b.callsOf('backoffice_feed_run')).toEqual([]);
    b.answer({ set_venue_config_as: () => { throw { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'needs settings.write' } }; } });
    expect(await shareFeed('loyalty', true, 's1')).toMatchObject({ saved: false, reason: 'save_failed' });
    expect(await shareFeed('purchasing', true, 's1')).toEqual({ saved: false, reason: 'no_scope' });
  });

  it('a feed the back end did not run reports no run', async () => {
    installStandIn({ set_venue_config_as: () => [], backoffice_feed_run: () => null });
    expect(await shareFeed('loyalty', true, 's1')).toEqual({ saved: true, run: undefined });
  });
});
