import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DeliveryApiError } from './errors';
import { BridgeSession, resetSharedSessions, SHARED_LINGER_MS, takeSharedSession } from './session';
import { answer, recordingFetch, wireSession } from '../testing/intake-wire';

const BASE = 'https://bridge.test';
const T0 = Date.parse('2026-03-14T12:00:00Z');
const at = (ms: number) => new Date(T0 + ms).toISOString();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => {
  resetSharedSessions();
  vi.useRealTimers();
});

describe('the session', () => {
  it('renews a token with 4 s left once for two callers, through the refresh path', async () => {
    const obtain = vi.fn(async () => ({ session: wireSession('tok-1', at(4_000)), deviceId: 'dev-1' }));
    const { fetch, sent } = recordingFetch(() => answer(200, wireSession('tok-2', at(600_000))));
    const session = new BridgeSession(BASE, { fetch, obtain });
    await session.forceRefresh();
    expect(session.deviceId).toBe('dev-1');
    const [a, b] = await Promise.all([session.getToken(), session.getToken()]);
    expect([a, b]).toEqual(['tok-2', 'tok-2']);
    expect(obtain).toHaveBeenCalledTimes(1);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ method: 'POST', url: `${BASE}/delivery/auth/refresh`, body: { refreshToken: 'ref-tok-1' } });
    // Plenty left: the same token, nothing asked.
    await expect(session.getToken()).resolves.toBe('tok-2');
    expect(sent).toHaveLength(1);
    session.close();
  });

  it('falls back to a new session when the refresh is refused', async () => {
    let n = 0;
    const obtain = vi.fn(async () => ({ session: wireSession(`new-${++n}`, at(3_000)) }));
    const { fetch } = recordingFetch(() => answer(401, { error: 'unknown refresh token', code: 'unauthorized' }));
    const session = new BridgeSession(BASE, { fetch, obtain });
    await expect(session.getToken()).resolves.toBe('new-1');
    await expect(session.getToken()).resolves.toBe('new-2');
    expect(obtain).toHaveBeenCalledTimes(2);
    session.close();
  });

  it('passes the back end refusal on, and a device not enrolled stays not enrolled', async () => {
    const obtain = vi.fn(async () => {
      throw new DeliveryApiError(401, 'unauthorized', 'device not enrolled');
    });
    const session = new BridgeSession(BASE, { obtain });
    await expect(session.getToken()).rejects.toMatchObject({ status: 401, code: 'unauthorized', message: 'device not enrolled' });
    expect(session.session).toBeUndefined();
  });

  it('renews by itself at 80 % of the lifetime, and tells its observers', async () => {
    const obtain = vi.fn(async () => ({ session: wireSession('tok-1', at(100_000)) }));
    const { fetch, sent } = recordingFetch(() => answer(200, wireSession('tok-2', at(1_000_000))));
    const seen: string[] = [];
    const session = new BridgeSession(BASE, { fetch, obtain, onSession: (s) => seen.push(s.sessionToken) });
    await session.getToken();
    await vi.advanceTimersByTimeAsync(79_999);
    expect(sent).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toHaveLength(1);
    expect(seen).toEqual(['tok-1', 'tok-2']);
    session.close();
  });
});

describe('shared sessions', () => {
  it('are one per address while held, and dropped a minute after the last release', async () => {
    const a = takeSharedSession(`${BASE}/`, { obtain: async () => ({ session: wireSession() }) });
    const b = takeSharedSession(BASE);
    expect(b.session).toBe(a.session);
    a.release();
    a.release();
    b.release();
    await vi.advanceTimersByTimeAsync(SHARED_LINGER_MS - 1);
    const c = takeSharedSession(BASE);
    expect(c.session).toBe(a.session);
    c.release();
    await vi.advanceTimersByTimeAsync(SHARED_LINGER_MS);
    const d = takeSharedSession(BASE);
    expect(d.session).not.toBe(a.session);
    d.release();
  });
});
