import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settleUntil } from '../testing/dom';
import { externalOrderRow as row } from '../testing/external-order';
import { HistoryTab } from './History';

afterEach(() => setTransport(undefined));

describe('the history tab', () => {
  it('says why each finished order ended', async () => {
    const at = (minutesAgo: number) => new Date(Date.now() - minutesAgo * 60_000).toISOString();
    installStandIn({
      list_external_orders: () => [
        row({ id: 'a', displayCode: 'A1', status: 'cancelled', endReason: 'unaccepted', updatedAt: at(1) }),
        row({ id: 'b', displayCode: 'B2', status: 'cancelled', endReason: null, localOrderId: 'o2', lastSyncedState: 'in_preparation', updatedAt: at(2) }),
        row({ id: 'c', displayCode: 'C3', status: 'rejected', endReason: 'Closing soon', updatedAt: at(3) }),
      ],
    });
    const view = await mount(<HistoryTab />);
    await settleUntil(() => document.querySelectorAll('.delivery-card').length === 3, 'the finished orders');
    const cards = [...document.querySelectorAll('.delivery-card')].map((c) => c.textContent ?? '');
    expect(cards[0]).toContain('Not accepted in time — cancelled by the platform');
    expect(cards[1]).toContain('Cancelled by the platform after it was accepted. If cooking had started, check the platform\'s payout report. Nothing was booked here.');
    expect(cards[2]).toContain('Closing soon');
    await view.unmount();
  });
});
