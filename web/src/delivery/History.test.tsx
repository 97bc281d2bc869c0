import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { externalOrderRow } from '../testing/external-order';
import { HistoryTab } from './History';

const finished = externalOrderRow({
  status: 'accepted', lastSyncedState: 'completed', displayCode: 'H1',
  stateHistory: [{ state: 'completed', at: new Date().toISOString() }], updatedAt: new Date().toISOString(),
});

afterEach(() => setTransport(undefined));

describe('the history tab', () => {
  it('says a failed read is no empty history, and reads again on Retry', async () => {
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
