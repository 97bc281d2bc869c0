import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../../events';
import '../../i18n/i18n';
import { setTransport } from '../../ipc';
import { installStandIn } from '../../testing/bridge';
import { mount, settle, settleUntil } from '../../testing/dom';
import { LogTab } from './LogTab';

afterEach(() => {
  vi.useRealTimers();
  setTransport(undefined);
});

const row = (seq: number) => ({
  epoch: 1, seq, eventId: `e${seq}`, commandId: `c${seq}`, businessDate: '2026-03-14', eventType: 'order.voided', orderId: null, orderNumber: null,
  actorStaffId: 's1', actorName: 'Ana', deviceId: 'd', createdAt: '2026-03-14T12:00:00Z', payload: '{"reason":"test"}',
});

function setup() {
  return installStandIn({
    get_staff: () => [],
    event_log: () => ({ rows: [row(2), row(1)], truncated: false }),
    event_type_counts: () => [{ eventType: 'order.voided', count: 2 }],
  });
}

function type(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

describe('the log tab', () => {
  it('reloads once, 250 ms after the last key', async () => {
    const bridge = setup();
    const view = await mount(<LogTab today="2026-03-14" defaultRange="last7" />);
    await settleUntil(() => bridge.callsOf('event_log').length === 1, 'the first load');
    const search = view.container.querySelector<HTMLInputElement>('input[type="search"]')!;
    // The keys are spaced on the test's own clock: on a loaded machine a real 100 ms wait can
    // outlast the 250 ms the search waits for.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    for (const text of ['s', 'so', 'sou']) {
      await act(async () => type(search, text));
      await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    }
    expect(bridge.callsOf('event_log').length).toBe(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
    vi.useRealTimers();
    await settleUntil(() => bridge.callsOf('event_log').length === 2, 'the reload');
    await settle();
    expect(bridge.callsOf('event_log').map((c) => c.query)).toEqual([null, 'sou']);
    expect(bridge.callsOf('event_type_counts').map((c) => c.query)).toEqual([null, 'sou']);
    await view.unmount();
  });

  it('counts arriving events, and showing them reloads and closes the opened rows', async () => {
    const bridge = setup();
    const view = await mount(<LogTab today="2026-03-14" defaultRange="last7" />);
    await settleUntil(() => view.container.querySelectorAll('[aria-expanded]').length === 2, 'the rows');
    await act(async () => (view.container.querySelector('[aria-expanded]') as HTMLButtonElement).click());
    expect(view.container.querySelectorAll('[aria-expanded="true"]').length).toBe(1);
    for (let i = 0; i < 3; i++) await act(async () => deliver('corvanto://event', { type: 'order.opened', payload: {} }));
    const arrived = [...view.container.querySelectorAll('button')].find((b) => b.textContent === '3 new events — show');
    expect(arrived).toBeDefined();
    expect(bridge.callsOf('event_log').length).toBe(1);
    await act(async () => arrived!.click());
    await settleUntil(() => bridge.callsOf('event_log').length === 2, 'the reload');
    await settle();
    expect(view.container.querySelectorAll('[aria-expanded="true"]').length).toBe(0);
    expect([...view.container.querySelectorAll('button')].some((b) => b.textContent?.includes('new event'))).toBe(false);
    await view.unmount();
  });
});
