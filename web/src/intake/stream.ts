// The order bridge's live stream for one bridge venue: authenticated by the session, a snapshot
// read at every "connected", events from before the snapshot handed over after it in order, a
// heartbeat that drops a silent socket only once it has proved it answers pings, and reconnects
// with a capped backoff until the venue moves to another terminal (4403) or the stream is closed.
import { outsideWebSocket, type WebSocketConstructor, type WebSocketLike } from '../platform/network';
import { unreadableOrder, type BridgeClient, type Snapshot, type Unreadable } from './client';
import { bridgeOrder, readStreamEvent, type BridgeOrder, type StreamEvent } from './records';
import { run } from './validate';

export const HEARTBEAT_MS = 20_000;
export const SILENCE_MS = 50_000;
export const FIRST_BACKOFF_MS = 1_000;
export const LONGEST_BACKOFF_MS = 15_000;
export const CLOSE_OUT_OF_SCOPE = 4403;
export const CLOSE_UNAUTHORIZED = 4401;

export type StreamState = 'connecting' | 'authenticating' | 'live' | 'reconnecting' | 'closed' | 'out_of_scope';

/** An event as handed over: an `order.created` carries its checked order. */
export type Delivered = Exclude<StreamEvent, { type: 'order.created' | 'connection.state' }> | (Extract<StreamEvent, { type: 'order.created' }> & { order: BridgeOrder });

export type StreamHandlers = {
  onState?: (state: StreamState) => void;
  onSnapshot?: (snapshot: Snapshot) => void;
  onEvent?: (event: Delivered) => void;
  onUnreadable?: (unreadable: Unreadable) => void;
};

export function streamAddress(baseUrl: string, venueId: string): string {
  return `${baseUrl.replace(/\/+$/, '').replace(/^http/, 'ws')}/ws?venueId=${encodeURIComponent(venueId)}`;
}

export class BridgeStream {
  state: StreamState = 'closed';
  private socket?: WebSocketLike;
  private stopped = false;
  private backoff = FIRST_BACKOFF_MS;
  private buffered: Delivered[] = [];
  private live = false;
  private pongSeen = false;
  private lastHeard = 0;
  private heartbeat?: ReturnType<typeof setInterval>;
  private wait?: ReturnType<typeof setTimeout>;
  private lastClose?: number;
  private readonly Socket: WebSocketConstructor;

  constructor(
    private readonly client: BridgeClient,
    private readonly handlers: StreamHandlers,
    options: { socket?: WebSocketConstructor; now?: () => number } = {},
  ) {
    this.Socket = options.socket ?? outsideWebSocket();
    this.now = options.now ?? Date.now;
  }

  private readonly now: () => number;

  connect(): void {
    if (this.stopped) return;
    this.report('connecting');
    this.live = false;
    this.buffered = [];
    this.pongSeen = false;
    const socket = new this.Socket(streamAddress(this.client.baseUrl, this.client.venueId));
    this.socket = socket;
    this.lastHeard = this.now();
    socket.onopen = () => void this.opened(socket);
    socket.onmessage = (event) => this.heard(socket, event.data);
    socket.onclose = (event) => this.closedBy(socket, event.code);
    socket.onerror = () => undefined;
  }

  /** Stops for good. */
  close(): void {
    this.stopped = true;
    clearTimeout(this.wait);
    this.stopHeartbeat();
    const socket = this.socket;
    this.socket = undefined;
    this.report('closed');
    if (socket) {
      this.detach(socket);
      socket.close(1000);
    }
  }

  private report(state: StreamState): void {
    this.state = state;
    this.handlers.onState?.(state);
  }

  private async opened(socket: WebSocketLike): Promise<void> {
    if (socket !== this.socket) return;
    this.startHeartbeat(socket);
    const session = this.client.session;
    if (!session) return;
    this.report('authenticating');
    let token: string;
    try {
      token = await session.getToken();
    } catch {
      if (socket === this.socket) socket.close(1000);
      return;
    }
    if (socket !== this.socket) return;
    socket.send(JSON.stringify({ type: 'auth', sessionToken: token }));
  }

  private startHeartbeat(socket: WebSocketLike): void {
    this.stopHeartbeat();
    this.heartbeat = setInterval(() => {
      if (socket !== this.socket) return;
      if (this.pongSeen && this.now() - this.lastHeard > SILENCE_MS) {
        this.detach(socket);
        socket.close(4000);
        this.socket = undefined;
        this.stopHeartbeat();
        this.reconnect();
        return;
      }
      socket.send('ping');
    }, HEARTBEAT_MS);
  }

  private stopHeartbeat(): void {
    clearInterval(this.heartbeat);
    this.heartbeat = undefined;
  }

  private detach(socket: WebSocketLike): void {
    socket.onopen = null;
    socket.onmessage = null;
    socket.onclose = null;
    socket.onerror = null;
  }

  private heard(socket: WebSocketLike, data: unknown): void {
    if (socket !== this.socket) return;
    this.lastHeard = this.now();
    if (typeof data !== 'string') return;
    if (data === 'pong') {
      this.pongSeen = true;
      return;
    }
    let value: unknown;
    try {
      value = JSON.parse(data);
    } catch {
      return;
    }
    const event = readStreamEvent(value);
    if (!event) return;
    if (event.type === 'connection.state') {
      if (event.connected) void this.snapshot(socket);
      return;
    }
    let delivered: Delivered;
    if (event.type === 'order.created') {
      const order = run(bridgeOrder, event.order);
      if (!order.ok) {
        this.handlers.onUnreadable?.(unreadableOrder('event', event.order, order.issues));
        return;
      }
      delivered = { ...event, order: order.value };
    } else {
      delivered = event;
    }
    if (this.live) this.handlers.onEvent?.(delivered);
    else this.buffered.push(delivered);
  }

  private async snapshot(socket: WebSocketLike): Promise<void> {
    let snapshot: Snapshot;
    try {
      snapshot = await this.client.fetchSnapshot();
    } catch {
      if (socket === this.socket) socket.close(1000);
      return;
    }
    if (socket !== this.socket) return;
    this.backoff = FIRST_BACKOFF_MS;
    this.live = true;
    this.report('live');
    this.handlers.onSnapshot?.(snapshot);
    const waiting = this.buffered;
    this.buffered = [];
    for (const event of waiting) this.handlers.onEvent?.(event);
  }

  private closedBy(socket: WebSocketLike, code: number): void {
    if (socket !== this.socket) return;
    this.detach(socket);
    this.socket = undefined;
    this.stopHeartbeat();
    this.lastClose = code;
    if (code === CLOSE_OUT_OF_SCOPE) {
      this.stopped = true;
      this.report('out_of_scope');
      return;
    }
    this.reconnect();
  }

  private reconnect(): void {
    if (this.stopped) return;
    this.report('reconnecting');
    const delay = this.backoff;
    this.backoff = Math.min(this.backoff * 2, LONGEST_BACKOFF_MS);
    const renew = this.lastClose === CLOSE_UNAUTHORIZED;
    this.lastClose = undefined;
    this.wait = setTimeout(() => {
      void (async () => {
        if (renew) await this.client.session?.forceRefresh().catch(() => undefined);
        this.connect();
      })();
    }, delay);
  }
}
