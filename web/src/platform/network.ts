// The page's way to outside services. Inside the desktop window the web view's origin rules bind
// the page's own networking, so secure and loopback requests go through the shell's web-request
// plug-in and the order bridge's live socket is one the back end opens and relays. Every
// outside-service client takes its fetch and WebSocket from here, never the page's own.
import { fromBase64, toBase64 } from '../base64';
import { listen } from '../events';
import { commands } from '../generated/bindings';
import { insideShell, invoke } from '../ipc';
import { member } from './guards';
import { urlOf } from './url';

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;
export type WebSocketLike = {
  readonly url: string;
  readonly readyState: number;
  binaryType: string;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
};
export type WebSocketConstructor = new (url: string) => WebSocketLike;

let fetchHook: FetchFunction | undefined;
let socketHook: WebSocketConstructor | undefined;

/** The fetch every outside-service client calls: the shell's inside the window, else the page's. */
export function outsideFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  return (fetchHook ?? globalThis.fetch.bind(globalThis))(input, init);
}

/** The WebSocket the order-bridge client opens. */
export function outsideWebSocket(): WebSocketConstructor {
  const page: WebSocketConstructor = globalThis.WebSocket;
  return socketHook ?? page;
}

/** Sets both hooks (tests), or empties them with none. */
export function setNetworkHooks(hooks?: { fetch?: FetchFunction; socket?: WebSocketConstructor }): void {
  fetchHook = hooks?.fetch;
  socketHook = hooks?.socket;
}

/** Run once at page entry, before the root mounts: only inside the desktop shell. */
export function installNetworkShims(): void {
  if (!insideShell()) return;
  fetchHook = routingFetch(shellFetch, globalThis.fetch.bind(globalThis));
  socketHook = BridgeWebSocket;
}

// ---- the shell's fetch ----------------------------------------------------------------------

export type ShellFetchInit = RequestInit & { maxRedirections?: number; connectTimeout?: number };

function addressOf(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

/** Header pairs as given; a Headers object lowers the names, which HTTP ignores. */
function headerPairs(headers: HeadersInit | undefined): [string, string][] {
  if (!headers) return [];
  if (headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([name, value]) => [String(name), String(value)]);
  return Object.entries(headers).map(([name, value]) => [name, String(value)]);
}

type SentAnswer = { status: number; statusText: string; url: string; headers: [string, string][] };

/** A fetch through "plugin:http|…": the body streams back as the caller reads it. */
export async function shellFetch(input: RequestInfo | URL, init: ShellFetchInit = {}): Promise<Response> {
  const signal = init.signal ?? (input instanceof Request ? input.signal : undefined);
  if (signal?.aborted) throw signal.reason;
  const method = (init.method ?? (input instanceof Request ? input.method : 'GET')).toUpperCase();
  const headers = headerPairs(init.headers ?? (input instanceof Request ? input.headers : undefined));
  let data: string | null = null;
  if (init.body !== undefined && init.body !== null) {
    data = toBase64(new Uint8Array(await new Response(init.body).arrayBuffer()));
  } else if (input instanceof Request && input.body) {
    data = toBase64(new Uint8Array(await input.arrayBuffer()));
  }
  if (signal?.aborted) throw signal.reason;
  const clientConfig: Record<string, unknown> = { method, url: addressOf(input), headers, data };
  if (init.maxRedirections !== undefined) clientConfig.maxRedirections = init.maxRedirections;
  if (init.connectTimeout !== undefined) clientConfig.connectTimeout = init.connectTimeout;
  const rid = await invoke<number>('plugin:http|fetch', { clientConfig });
  const cancel = () => void invoke('plugin:http|fetch_cancel', { rid }).catch(() => undefined);
  signal?.addEventListener('abort', cancel, { once: true });
  let sent: SentAnswer;
  try {
    sent = await invoke<SentAnswer>('plugin:http|fetch_send', { rid });
  } finally {
    signal?.removeEventListener('abort', cancel);
  }
  const bodiless = method === 'HEAD' || [101, 103, 204, 205, 304].includes(sent.status);
  const body = bodiless
    ? null
    : new ReadableStream<Uint8Array>({
        async pull(controller) {
          const chunk = await invoke<{ data: string; last: boolean }>('plugin:http|fetch_read_body', { rid });
          if (chunk.data) controller.enqueue(fromBase64(chunk.data));
          if (chunk.last) controller.close();
        },
        cancel() {
          return invoke('plugin:http|fetch_cancel_body', { rid }).then(() => undefined, () => undefined);
        },
      });
  if (bodiless) void invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => undefined);
  const response = new Response(body, { status: sent.status, statusText: sent.statusText, headers: sent.headers });
  Object.defineProperty(response, 'url', { value: sent.url });
  return response;
}

// ---- the routing fetch -----------------------------------------------------------------------

/** https, or plain http to localhost or 127.0.0.1. */
export function secureOrLoopback(address: string): boolean {
  const url = urlOf(address);
  if (!url) return false;
  return url.protocol === 'https:' || (url.protocol === 'http:' && (url.hostname === 'localhost' || url.hostname === '127.0.0.1'));
}

function thisDevice(address: string): boolean {
  try {
    const host = new URL(address).hostname;
    return host === 'localhost' || host === '127.0.0.1' || host === '[::1]';
  } catch {
    return false;
  }
}

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  const message = member(failure, 'message');
  return typeof message === 'string' ? message : String(failure);
}

/** Secure and loopback addresses through `native`, everything else through `web`. */
export function routingFetch(native: (input: RequestInfo | URL, init?: ShellFetchInit) => Promise<Response>,
                             web: FetchFunction, inside: () => boolean = insideShell): FetchFunction {
  return async (input, init) => {
    const address = addressOf(input);
    if (!inside() || !secureOrLoopback(address)) return web(input, init);
    const pairs = headerPairs(init?.headers ?? (input instanceof Request ? input.headers : undefined));
    if (!pairs.some(([name]) => name.toLowerCase() === 'origin')) pairs.push(['origin', '']);
    const method = (init?.method ?? (input instanceof Request ? input.method : undefined) ?? 'GET').toUpperCase();
    const options: ShellFetchInit = { ...init, method, headers: pairs };
    // Only a GET or HEAD follows redirects; any other answer's 3xx is the caller's to see.
    if (method !== 'GET' && method !== 'HEAD') options.maxRedirections = 0;
    const signal = init?.signal ?? (input instanceof Request ? input.signal : undefined);
    try {
      const response = await native(input, options);
      if (!thisDevice(address) && thisDevice(response.url)) {
        void response.body?.cancel().catch(() => undefined);
        throw new Error('redirected to this device');
      }
      return response;
    } catch (failure) {
      if (signal?.aborted) throw signal.reason;
      throw new TypeError(failureText(failure));
    }
  };
}

// ---- the bridge socket -----------------------------------------------------------------------

export type SocketMessage =
  | { type: 'Text'; data: string }
  | { type: 'Close'; data: { code?: number; reason: string } }
  | { type: 'Error' };
type Listener = (message: SocketMessage) => void;

export const EARLY_MESSAGES = 64;
export const EARLY_SOCKETS = 16;

const listeners = new Map<number, Listener>();
// Messages for a socket whose listener is not attached yet; a Map keeps the sockets' order.
const early = new Map<number, SocketMessage[]>();
let frames: Promise<void> | undefined;

function messageOf(frame: unknown): SocketMessage {
  const kind = member(frame, 'kind');
  const data = member(frame, 'data');
  if (kind === 'text' && typeof data === 'string') return { type: 'Text', data };
  if (kind === 'close') {
    const code = member(frame, 'code');
    return { type: 'Close', data: { ...(typeof code === 'number' ? { code } : {}), reason: typeof data === 'string' ? data : '' } };
  }
  return { type: 'Error' };
}

/** One frame of "corvanto://bridge-socket" to its socket's listener, or into the early buffer. */
export function deliverFrame(frame: unknown): void {
  const id = member(frame, 'id');
  if (typeof id !== 'number') return;
  const message = messageOf(frame);
  const listener = listeners.get(id);
  if (listener) return listener(message);
  let held = early.get(id);
  if (!held) {
    const oldest = early.keys().next();
    if (early.size >= EARLY_SOCKETS && !oldest.done) early.delete(oldest.value);
    early.set(id, (held = []));
  }
  if (held.length < EARLY_MESSAGES) held.push(message);
}

/** Forgets every socket's listener and buffer (tests). */
export function resetBridgeSockets(): void {
  listeners.clear();
  early.clear();
}

function openFailure(failure: unknown): string {
  const rejection = member(failure, 'rejection');
  const message = member(rejection, 'message') ?? member(failure, 'message');
  return typeof message === 'string' ? message : failureText(failure);
}

export type BridgeSocket = {
  addListener(listener: Listener): () => void;
  send(text: string): Promise<void>;
  disconnect(): Promise<void>;
};
export type SocketOpener = (url: string) => Promise<BridgeSocket>;

/** A socket the back end opens and relays. */
export async function openBridgeSocket(url: string): Promise<BridgeSocket> {
  frames ??= Promise.resolve().then(() => {
    listen('corvanto://bridge-socket', deliverFrame);
  });
  await frames;
  const opened = await commands.bridgeSocketOpen({ url });
  if (opened.status === 'error') throw new Error(openFailure(opened.error));
  const id = opened.data;
  return {
    addListener(listener) {
      listeners.set(id, listener);
      const held = early.get(id) ?? [];
      early.delete(id);
      for (const message of held) listener(message);
      return () => {
        if (listeners.get(id) === listener) listeners.delete(id);
      };
    },
    async send(text) {
      const sent = await commands.bridgeSocketSend({ id, text });
      if (sent.status === 'error') throw new Error('the socket is closed');
    },
    async disconnect() {
      listeners.delete(id);
      early.delete(id);
      await commands.bridgeSocketClose({ id });
    },
  };
}

// A page's close event, or its shape where the page has none (a worker, the tests' runtime).
function closeEvent(code: number, reason: string, wasClean: boolean): CloseEvent {
  if (typeof CloseEvent === 'function') return new CloseEvent('close', { code, reason, wasClean });
  const event: CloseEvent = Object.assign(new Event('close'), { code, reason, wasClean });
  return event;
}

/** The page WebSocket's shape over a bridge socket; text frames only. */
export class BridgeWebSocket implements WebSocketLike {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSING = 2;
  static readonly CLOSED = 3;
  readonly CONNECTING = 0;
  readonly OPEN = 1;
  readonly CLOSING = 2;
  readonly CLOSED = 3;
  readonly url: string;
  readyState = BridgeWebSocket.CONNECTING;
  binaryType = 'blob';
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  private socket: BridgeSocket | undefined;
  private unlisten: (() => void) | undefined;

  constructor(url: string | URL, opener: SocketOpener = openBridgeSocket) {
    this.url = String(url);
    opener(this.url).then(
      (socket) => {
        if (this.readyState !== BridgeWebSocket.CONNECTING) {
          void socket.disconnect().catch(() => undefined);
          return;
        }
        this.socket = socket;
        this.unlisten = socket.addListener((message) => this.hear(message));
        this.readyState = BridgeWebSocket.OPEN;
        this.onopen?.(new Event('open'));
      },
      () => {
        this.onerror?.(new Event('error'));
        this.finish(1006, '');
      },
    );
  }

  send(data: string): void {
    if (this.readyState !== BridgeWebSocket.OPEN || !this.socket)
      throw new DOMException('WebSocket is not open', 'InvalidStateError');
    this.socket.send(data).catch(() => {
      this.onerror?.(new Event('error'));
      this.finish(1006, '');
    });
  }

  close(code = 1000, reason = ''): void {
    if (this.readyState === BridgeWebSocket.CLOSING || this.readyState === BridgeWebSocket.CLOSED) return;
    this.readyState = BridgeWebSocket.CLOSING;
    const socket = this.socket;
    if (!socket) return this.finish(code, reason);
    socket.disconnect().catch(() => undefined).finally(() => this.finish(code, reason));
  }

  private hear(message: SocketMessage): void {
    if (message.type === 'Text') {
      this.onmessage?.(new MessageEvent('message', { data: message.data }));
    } else if (message.type === 'Close') {
      this.finish(message.data.code ?? 1006, message.data.reason ?? '');
    } else {
      this.onerror?.(new Event('error'));
      this.finish(1006, '');
    }
  }

  private finish(code: number, reason: string): void {
    if (this.readyState === BridgeWebSocket.CLOSED) return;
    this.readyState = BridgeWebSocket.CLOSED;
    this.unlisten?.();
    this.unlisten = undefined;
    this.socket = undefined;
    this.onclose?.(closeEvent(code, reason, code !== 1006));
  }
}
