import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, settleUntil } from '../testing/dom';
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

  it('says a failed read is no empty history, and reads again on Retry', async () => {
    const finished = row({
      status: 'accepted', lastSyncedState: 'completed', displayCode: 'H1',
      stateHistory: [{ state: 'completed', at: new Date().toISOString() }], updatedAt: new Date().toISOString(),
    });
    let fail = true;
    installStandIn({ list_external_orders: () => {
      if (fail) throw { kind: 'internal', message: 'database is locked' };
      return [finished];
    } });
    const view = await mount(<HistoryTab />);
    await settle();
    expect(document.querySelector('[role="alert"]')?.textContent).toContain('The order list could not be read');
    expect(document.body.textContent).not.toContain('#H1');
    fail = false;
    await act(async () => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Retry')!.click());
    await settle();
    expect(document.querySelector('[role="alert"]')).toBeNull();
    expect(document.body.textContent).toContain('Wolt #H1');
    await view.unmount();
  });
});
