import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BridgeClient } from './client';
import { BridgeSession } from './session';
import { BridgeStream, streamAddress, type Delivered, type StreamState } from './stream';
import { answer, recordingFetch, wireOrder, wireSession } from '../testing/intake-wire';

const BASE = 'https://bridge.test';
const T0 = Date.parse('2026-03-14T12:00:00Z');

class FakeSocket {
  static all: FakeSocket[] = [];
  readyState = 0;
  binaryType = 'blob';
  sent: string[] = [];
  closedWith?: number;
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.all.push(this);
  }
  send(data: string) {
    this.sent.push(data);
  }
  close(code = 1000) {
    this.closedWith = code;
  }
  open() {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  text(data: string | object) {
    this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) } as MessageEvent);
  }
  serverClose(code: number) {
    this.onclose?.({ code } as CloseEvent);
  }
}

const latest = (): FakeSocket => FakeSocket.all[FakeSocket.all.length - 1]!;
const updated = (state: string, orderId = 'o1') => ({ type: 'order.updated', venueId: 'v1', orderId, state, serverTime: '2026-03-14T12:00:01Z' });

function setUp(snapshotOrders: unknown[] = []) {
  const { fetch, sent } = recordingFetch((request) =>
    request.url.includes('/auth/refresh') ? answer(200, wireSession('tok-2', '2026-03-14T14:00:00Z')) : answer(200, { orders: snapshotOrders, serverTime: '2026-03-14T12:00:00Z' }));
  const obtain = vi.fn(async () => ({ session: wireSession('tok-1', '2026-03-14T13:00:00Z') }));
  const session = new BridgeSession(BASE, { fetch, obtain });
  const client = new BridgeClient(BASE, 'v1', { fetch, session });
  const states: StreamState[] = [];
  const events: Delivered[] = [];
  const snapshots: string[][] = [];
  const unreadable: unknown[] = [];
  const stream = new BridgeStream(client, {
    onState: (s) => states.push(s),
    onEvent: (e) => events.push(e),
    onSnapshot: (s) => snapshots.push(s.orders.map((o) => o.id)),
    onUnreadable: (u) => unreadable.push(u),
  }, { socket: FakeSocket });
  return { stream, states, events, snapshots, unreadable, sent, obtain, session };
}

async function goLive(socket: FakeSocket) {
  socket.open();
  await vi.advanceTimersByTimeAsync(0);
  socket.text({ type: 'connection.state', venueId: 'v1', connected: true });
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  FakeSocket.all = [];
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

describe('the live stream', () => {
  it('authenticates, reads the snapshot, then hands over what came before it in order', async () => {
    const { stream, states, events, snapshots, sent } = setUp([wireOrder()]);
    stream.connect();
    const socket = latest();
    expect(socket.url).toBe('wss://bridge.test/ws?venueId=v1');
    socket.open();
    await vi.advanceTimersByTimeAsync(0);
    expect(JSON.parse(socket.sent[0]!)).toEqual({ type: 'auth', sessionToken: 'tok-1' });
    socket.text(updated('accepted', 'a'));
    socket.text(updated('cancelled', 'b'));
    socket.text({ type: 'connection.state', venueId: 'v1', connected: true });
    socket.text(updated('ready', 'c'));
    expect(events).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(sent.filter((r) => r.url.includes('/delivery/orders'))).toHaveLength(1);
    expect(snapshots).toEqual([[wireOrder().id]]);
    expect(events.map((e) => (e.type === 'order.updated' ? e.orderId : e.type))).toEqual(['a', 'b', 'c']);
    expect(states).toEqual(['connecting', 'authenticating', 'live']);
    socket.text(updated('completed', 'd'));
    expect(events).toHaveLength(4);
    stream.close();
  });

  it('reports an order.created whose order is unreadable, and ignores text that is no event', async () => {
    const { stream, events, unreadable } = setUp();
    stream.connect();
    await goLive(latest());
    latest().text({ type: 'order.created', venueId: 'v1', order: wireOrder({ totals: null }), serverTime: '2026-03-14T12:00:00Z' });
    latest().text('not json');
    latest().text({ type: 'order.updated', venueId: 'v1' });
    latest().text({ type: 'order.created', venueId: 'v1', order: wireOrder(), serverTime: '2026-03-14T12:00:00Z' });
    expect(unreadable).toEqual([expect.objectContaining({ source: 'event', orderId: wireOrder().id, platform: 'wolt' })]);
    expect(events.map((e) => e.type)).toEqual(['order.created']);
    stream.close();
  });

  it('keeps a socket that never ponged through silence, and drops one that did after 50 s', async () => {
    const { stream } = setUp();
    stream.connect();
    const first = latest();
    await goLive(first);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(FakeSocket.all).toHaveLength(1);
    expect(first.sent.filter((s) => s === 'ping').length).toBeGreaterThan(0);
    first.text('pong');
    await vi.advanceTimersByTimeAsync(40_000);
    expect(FakeSocket.all).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(first.closedWith).toBeDefined();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(FakeSocket.all).toHaveLength(2);
    stream.close();
  });

  it('stays out of scope after 4403, and renews the session first after 4401', async () => {
    const { stream, states, sent } = setUp();
    stream.connect();
    await goLive(latest());
    latest().serverClose(4401);
    expect(states[states.length - 1]).toBe('reconnecting');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(sent.filter((r) => r.url.endsWith('/delivery/auth/refresh'))).toHaveLength(1);
    expect(FakeSocket.all).toHaveLength(2);
    latest().open();
    await vi.advanceTimersByTimeAsync(0);
    expect(JSON.parse(latest().sent[0]!).sessionToken).toBe('tok-2');
    latest().serverClose(4403);
    expect(states[states.length - 1]).toBe('out_of_scope');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it('backs off 1, 2, 4 … up to 15 s, and starts again at 1 s once live', async () => {
    const { stream } = setUp();
    stream.connect();
    const waits: number[] = [];
    for (let i = 0; i < 6; i++) {
      const before = FakeSocket.all.length;
      latest().serverClose(1006);
      let waited = 0;
      while (FakeSocket.all.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1_000, 2_000, 4_000, 8_000, 15_000, 15_000]);
    await goLive(latest());
    latest().serverClose(1006);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(FakeSocket.all).toHaveLength(8);
    stream.close();
  });

  it('addresses the socket by the bridge address', () => {
    expect(streamAddress('http://127.0.0.1:8080/', 'v 1/x')).toBe('ws://127.0.0.1:8080/ws?venueId=v%201%2Fx');
  });
});
