import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle } from '../testing/dom';
import { line, ticket } from './fixtures';
import type { Ticket } from './lanes';
import { keepUnchanged, useTickets, type TicketState } from './tickets';

let latest: (TicketState & { reload: () => void }) | null = null;
function Probe() {
  latest = useTickets();
  return null;
}

afterEach(() => {
  setTransport(undefined);
  latest = null;
});

describe('the board\'s ticket list', () => {
  it('keeps the newest answer when an older reload answers after it', async () => {
    const answers: ((list: Ticket[]) => void)[] = [];
    installStandIn({ get_kds_tickets: () => new Promise((resolve) => answers.push(resolve)) });
    const view = await mount(<Probe />);
    latest!.reload();
    latest!.reload();
    await settle();
    answers[1]!([ticket('new', [line('a')])]);
    await settle();
    answers[0]!([ticket('old', [line('a')])]);
    await settle();
    expect(latest!.tickets.map((t) => t.id)).toEqual(['new']);
    await view.unmount();
  });

  it('keeps a cancelled copy of a vanished ticket with work waiting only when its order was voided', async () => {
    for (const [status, copied] of [['voided', true], ['open', false]] as const) {
      const before = ticket('t1', [line('soup'), line('bread', { kitchenState: 'in_progress' })]);
      let list: Ticket[] = [before];
      const bridge = installStandIn({ get_kds_tickets: () => list, get_order: () => ({ status }) });
      const view = await mount(<Probe />);
      latest!.reload();
      await settle();
      list = [];
      latest!.reload();
      await settle();
      await settle();
      expect(bridge.callsOf('get_order'), status).toEqual([{ orderId: 'o-t1' }]);
      const copies = latest!.cancelled;
      expect(copies.map((t) => t.items.map((l) => l.status)), status).toEqual(copied ? [['voided', 'voided']] : []);
      await view.unmount();
    }
  });

  it('keeps an unchanged ticket as the object it was, so its cards are not drawn again', () => {
    const a = ticket('a', [line('x')]);
    const b = ticket('b', [line('y')]);
    const next = keepUnchanged([a, b], [structuredClone(a), { ...structuredClone(b), rushAt: '2026-03-14T12:00:00Z' }]);
    expect([next[0] === a, next[1] === b]).toEqual([true, false]);
  });
});
