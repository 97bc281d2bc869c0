import { beforeEach, describe, expect, it, vi } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import {
  BridgeWebSocket,
  EARLY_MESSAGES,
  deliverFrame,
  openBridgeSocket,
  resetBridgeSockets,
  routingFetch,
  type BridgeSocket,
  type ShellFetchInit,
  type SocketMessage,
} from './network';

describe('the routing fetch', () => {
  type Seen = { input: RequestInfo | URL; init?: ShellFetchInit };
  let native: Seen[];
  let web: Seen[];
  let finalUrl: string | undefined;
  const route = (inside = true) =>
    routingFetch(
      async (input, init) => {
        native.push({ input, init });
        const answer = new Response('n', { status: 200 });
        Object.defineProperty(answer, 'url', { value: finalUrl ?? String(input) });
        return answer;
      },
      async (input, init) => {
        web.push({ input, init });
        return new Response('w');
      },
      () => inside,
    );
  beforeEach(() => {
    native = [];
    web = [];
    finalUrl = undefined;
  });

  it.each([
    ['https://api.example.com/x', 'native'],
    ['https://10.0.0.5:8443/', 'native'],
    ['http://localhost:5173/a', 'native'],
    ['http://127.0.0.1:9/', 'native'],
    ['http://192.168.1.20/menu', 'web'],
    ['http://example.com/', 'web'],
    ['not an address', 'web'],
  ])('%s goes through the %s fetch', async (address, way) => {
    await route()(address);
    expect(native.length).toBe(way === 'native' ? 1 : 0);
    expect(web.length).toBe(way === 'web' ? 1 : 0);
  });

  it('outside the shell uses the page fetch for every address', async () => {
    await route(false)('https://api.example.com/');
    expect(web.length).toBe(1);
    expect(native.length).toBe(0);
  });

  it('sets an empty origin, keeps a given one, and follows redirects only for GET and HEAD', async () => {
    await route()('https://a.example/', { method: 'post', headers: { 'x-a': '1' } });
    await route()(new URL('https://a.example/'), { headers: [['Origin', 'https://me']] });
    await route()(new Request('https://a.example/', { method: 'HEAD' }));
    expect(native[0]?.init?.headers).toEqual([['x-a', '1'], ['origin', '']]);
    expect(native[0]?.init?.method).toBe('POST');
    expect(native[0]?.init?.maxRedirections).toBe(0);
    expect(native[1]?.init?.headers).toEqual([['Origin', 'https://me']]);
    expect(native[1]?.init?.maxRedirections).toBeUndefined();
    expect(native[2]?.init?.method).toBe('HEAD');
    expect(native[2]?.init?.maxRedirections).toBeUndefined();
  });

  it('fails a redirect from elsewhere onto this device, not one that stays here', async () => {
    finalUrl = 'http://127.0.0.1/admin';
    await expect(route()('https://127.0.0.2/')).rejects.toThrow(new TypeError('redirected to this device'));
    await expect(route()('http://localhost:8/')).resolves.toBeInstanceOf(Response);
  });

  it('turns failures into type errors, or the abort reason once the signal fired', async () => {
    const failing = (failure: unknown) => routingFetch(async () => { throw failure; }, fetch, () => true);
    await expect(failing('url not allowed')('https://a.example/')).rejects.toThrow(new TypeError('url not allowed'));
    await expect(failing({ message: 'timed out' })('https://a.example/')).rejects.toThrow(new TypeError('timed out'));
    const aborted = new AbortController();
    aborted.abort(new Error('user left'));
    await expect(failing('x')('https://a.example/', { signal: aborted.signal })).rejects.toThrow('user left');
  });
});

describe('the shell fetch', () => {
  it('throws the reason of a signal aborted before the call, reaching nothing', async () => {
    const calls: string[] = [];
    setTransport(async (cmd) => {
      calls.push(cmd);
      return null;
    });
    const { shellFetch } = await import('./network');
    const controller = new AbortController();
    controller.abort(new DOMException('stopped', 'AbortError'));
    await expect(shellFetch('https://a.example/', { signal: controller.signal })).rejects.toThrow('stopped');
    expect(calls).toEqual([]);
    setTransport(undefined);
  });

  it('streams the body chunk by chunk and reports the final address', async () => {
    const chunks = [{ data: btoa('ab'), last: false }, { data: btoa('c'), last: true }];
    const seen: [string, Record<string, unknown>][] = [];
    setTransport(async (cmd, args) => {
      seen.push([cmd, args]);
      if (cmd === 'plugin:http|fetch') return 7;
      if (cmd === 'plugin:http|fetch_send')
        return { status: 201, statusText: 'Created', url: 'https://b.example/x', headers: [['content-type', 'text/plain']], rid: 7 };
      if (cmd === 'plugin:http|fetch_read_body') return chunks.shift();
      return null;
    });
    const { shellFetch } = await import('./network');
    const answer = await shellFetch('https://a.example/', { method: 'put', body: 'hi', maxRedirections: 3 });
    expect(answer.status).toBe(201);
    expect(answer.url).toBe('https://b.example/x');
    expect(answer.headers.get('content-type')).toBe('text/plain');
    expect(await answer.text()).toBe('abc');
    expect(seen[0]?.[1]).toEqual({
      clientConfig: { method: 'PUT', url: 'https://a.example/', headers: [], data: btoa('hi'), maxRedirections: 3 },
    });
    setTransport(undefined);
  });
});

describe('the bridge WebSocket', () => {
  function fakeSocket() {
    let listener: ((m: SocketMessage) => void) | undefined;
    const sent: string[] = [];
    let disconnects = 0;
    const socket: BridgeSocket = {
      addListener(l) {
        listener = l;
        return () => { listener = undefined; };
      },
      async send(text) {
        if (disconnects > 0) throw new Error('the socket is closed');
        sent.push(text);
      },
      async disconnect() {
        disconnects += 1;
      },
    };
    return { socket, sent, hear: (m: SocketMessage) => listener?.(m), disconnects: () => disconnects };
  }
  const opened = async (ws: BridgeWebSocket) => {
    await vi.waitFor(() => expect(ws.readyState).toBe(BridgeWebSocket.OPEN));
  };

  it('opens, carries text and closes once, cleanly', async () => {
    const fake = fakeSocket();
    const ws = new BridgeWebSocket('wss://bridge.example/ws', async () => fake.socket);
    const events: string[] = [];
    const closes: { code: number; wasClean: boolean }[] = [];
    ws.onopen = () => events.push('open');
    ws.onmessage = (e) => events.push(`text ${e.data}`);
    ws.onclose = (e) => closes.push({ code: e.code, wasClean: e.wasClean });
    expect(() => ws.send('early')).toThrow(expect.objectContaining({ name: 'InvalidStateError', message: 'WebSocket is not open' }));
    await opened(ws);
    ws.send('hello');
    fake.hear({ type: 'Text', data: 'hello' });
    ws.close();
    ws.close();
    await vi.waitFor(() => expect(ws.readyState).toBe(BridgeWebSocket.CLOSED));
    expect(events).toEqual(['open', 'text hello']);
    expect(fake.sent).toEqual(['hello']);
    expect(closes).toEqual([{ code: 1000, wasClean: true }]);
    expect(fake.disconnects()).toBe(1);
    expect(() => ws.send('late')).toThrow('WebSocket is not open');
  });

  it.each([
    ['a dropped connection', { type: 'Close', data: { reason: '' } } as SocketMessage, 1006, false],
    ['a close frame with its code', { type: 'Close', data: { code: 4001, reason: 'bye' } } as SocketMessage, 4001, true],
    ['an error', { type: 'Error' } as SocketMessage, 1006, false],
  ])('%s finishes with its code', async (_, message, code, clean) => {
    const fake = fakeSocket();
    const ws = new BridgeWebSocket('wss://bridge.example/ws', async () => fake.socket);
    const closes: { code: number; wasClean: boolean }[] = [];
    ws.onclose = (e) => closes.push({ code: e.code, wasClean: e.wasClean });
    await opened(ws);
    fake.hear(message);
    fake.hear(message);
    expect(closes).toEqual([{ code, wasClean: clean }]);
    expect(ws.readyState).toBe(BridgeWebSocket.CLOSED);
  });

  it('reports a refused open as an error and 1006, and drops a socket opened after close', async () => {
    const refused = new BridgeWebSocket('wss://x/', async () => { throw new Error('not the bridge'); });
    const seen: string[] = [];
    refused.onerror = () => seen.push('error');
    refused.onclose = (e) => seen.push(`close ${e.code}`);
    await vi.waitFor(() => expect(seen).toEqual(['error', 'close 1006']));

    const fake = fakeSocket();
    let resolve: (s: BridgeSocket) => void = () => undefined;
    const late = new BridgeWebSocket('wss://x/', () => new Promise((r) => { resolve = r; }));
    late.close();
    resolve(fake.socket);
    await vi.waitFor(() => expect(fake.disconnects()).toBe(1));
    expect(late.readyState).toBe(BridgeWebSocket.CLOSED);
  });
});

describe('the early frames', () => {
  beforeEach(() => {
    resetBridgeSockets();
    let next = 100;
    setTransport(async (cmd) => (cmd === 'bridge_socket_open' ? next++ : null));
  });

  it('keeps the first 64 frames of a socket with no listener yet, in order', async () => {
    const socket = await openBridgeSocket('wss://bridge.example/ws');
    for (let i = 0; i < 70; i++) deliver('corvanto://bridge-socket', { id: 100, kind: 'text', data: `m${i}` });
    const heard: string[] = [];
    socket.addListener((m) => heard.push(m.type === 'Text' ? m.data : m.type));
    expect(heard).toEqual(Array.from({ length: EARLY_MESSAGES }, (_, i) => `m${i}`));
    deliver('corvanto://bridge-socket', { id: 100, kind: 'close', code: 1000 });
    expect(heard[heard.length - 1]).toBe('Close');
  });

  it('drops the oldest socket buffer when a 17th socket gets one', async () => {
    for (let id = 1; id <= 17; id++) deliverFrame({ id, kind: 'text', data: `first of ${id}` });
    let next = 1;
    setTransport(async (cmd) => (cmd === 'bridge_socket_open' ? next++ : null));
    const one = await openBridgeSocket('wss://b/');
    const two = await openBridgeSocket('wss://b/');
    const a: string[] = [];
    const b: string[] = [];
    one.addListener((m) => a.push(m.type === 'Text' ? m.data : m.type));
    two.addListener((m) => b.push(m.type === 'Text' ? m.data : m.type));
    expect(a).toEqual([]);
    expect(b).toEqual(['first of 2']);
  });
});
