// The order bridge's session. The device credential stays in the back end: a new session comes
// from `intake_session`, which spends it there, and a session is renewed through the refresh path
// with its own refresh token. Sessions live in this page's memory only.
import { commands } from '../generated/bindings';
import { isObject } from '../platform/guards';
import { outsideFetch, type FetchFunction } from '../platform/network';
import { DeliveryApiError, errorFromAnswer } from './errors';
import { session as sessionCheck, type Session } from './records';
import { run } from './validate';

/** Renewal starts once a token has this little left. */
export const TOKEN_MARGIN_MS = 5_000;
/** A shared session nobody holds is dropped after this long. */
export const SHARED_LINGER_MS = 60_000;
// A timer longer than this fires at once.
const LONGEST_TIMER_MS = 2 ** 31 - 1;

export type ObtainSession = () => Promise<{ session: Session; deviceId?: string }>;

export type SessionOptions = {
  fetch?: FetchFunction;
  obtain?: ObtainSession;
  now?: () => number;
  onSession?: (session: Session) => void;
};

export function trimBase(baseUrl: string): string {
  return baseUrl.replace(/\/+$/, '');
}

function checkedSession(value: unknown, status: number): Session {
  const checked = run(sessionCheck, value);
  if (!checked.ok) throw new DeliveryApiError(status, 'unknown', 'the bridge answered with no usable session');
  return checked.value;
}

/** A new session from the back end, which holds the device credential. */
export const obtainFromBackEnd: ObtainSession = async () => {
  const answer = await commands.intakeSession();
  if (answer.status === 'error') throw new DeliveryApiError(0, 'unknown', failureText(answer.error));
  const { session, deviceId, status, body } = answer.data;
  if (session) return { session: checkedSession(session, 200), ...(deviceId ? { deviceId } : {}) };
  throw errorFromAnswer(status ?? 0, body);
};

function failureText(failure: unknown): string {
  if (isObject(failure) && isObject(failure.rejection) && typeof failure.rejection.message === 'string') return failure.rejection.message;
  if (isObject(failure) && typeof failure.message === 'string') return failure.message;
  return 'the order bridge session could not be had';
}

export class BridgeSession {
  readonly baseUrl: string;
  deviceId?: string;
  private current?: Session;
  private renewal?: Promise<Session>;
  private timer?: ReturnType<typeof setTimeout>;
  private closed = false;
  private readonly fetch: FetchFunction;
  private readonly obtain: ObtainSession;
  private readonly now: () => number;
  private readonly observers = new Set<(session: Session) => void>();

  constructor(baseUrl: string, options: SessionOptions = {}) {
    this.baseUrl = trimBase(baseUrl);
    this.fetch = options.fetch ?? outsideFetch;
    this.obtain = options.obtain ?? obtainFromBackEnd;
    this.now = options.now ?? Date.now;
    if (options.onSession) this.observers.add(options.onSession);
  }

  /** Calls `observer` with every new session; answers the function that stops. */
  observe(observer: (session: Session) => void): () => void {
    this.observers.add(observer);
    return () => this.observers.delete(observer);
  }

  get session(): Session | undefined {
    return this.current;
  }

  /** The current token while it has more than 5 s left, else a renewed one. */
  async getToken(): Promise<string> {
    const held = this.current;
    if (held && Date.parse(held.expiresAt) - this.now() > TOKEN_MARGIN_MS) return held.sessionToken;
    return (await this.renew()).sessionToken;
  }

  /** A renewal now, sharing one already under way. */
  forceRefresh(): Promise<Session> {
    return this.renew();
  }

  close(): void {
    this.closed = true;
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  /** Taken again after a close: renewals are timed again from the next session on. */
  reopen(): void {
    this.closed = false;
  }

  private renew(): Promise<Session> {
    this.renewal ??= this.renewOnce().finally(() => {
      this.renewal = undefined;
    });
    return this.renewal;
  }

  private async renewOnce(): Promise<Session> {
    if (this.current) {
      try {
        return this.adopt(await this.refresh(this.current.refreshToken));
      } catch {
        this.current = undefined;
      }
    }
    const got = await this.obtain();
    if (got.deviceId) this.deviceId = got.deviceId;
    return this.adopt(got.session);
  }

  private async refresh(refreshToken: string): Promise<Session> {
    const response = await this.fetch(`${this.baseUrl}/delivery/auth/refresh`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ refreshToken }),
    });
    const body: unknown = await response.json().catch(() => undefined);
    if (!response.ok) throw errorFromAnswer(response.status, body);
    return checkedSession(body, response.status);
  }

  private adopt(session: Session): Session {
    this.current = session;
    for (const observer of [...this.observers]) observer(session);
    clearTimeout(this.timer);
    if (!this.closed) {
      const left = Date.parse(session.expiresAt) - this.now();
      this.timer = setTimeout(() => void this.renew().catch(() => undefined), Math.min(LONGEST_TIMER_MS, Math.max(1_000, left * 0.8)));
    }
    return session;
  }
}

// ---- shared sessions --------------------------------------------------------------------------

type Shared = { session: BridgeSession; users: number; drop?: ReturnType<typeof setTimeout> };
const shared = new Map<string, Shared>();
const fetchIds = new WeakMap<object, number>();
let nextFetchId = 1;

function keyOf(baseUrl: string, fetch: FetchFunction | undefined): string {
  const impl = fetch ?? outsideFetch;
  if (!fetchIds.has(impl)) fetchIds.set(impl, nextFetchId++);
  return `${trimBase(baseUrl)}#${fetchIds.get(impl)}`;
}

export type SessionLease = { session: BridgeSession; release: () => void };

/** The session shared by every user of this bridge address (and HTTP implementation). */
export function takeSharedSession(baseUrl: string, options: SessionOptions = {}): SessionLease {
  const key = keyOf(baseUrl, options.fetch);
  let entry = shared.get(key);
  if (!entry) {
    entry = { session: new BridgeSession(baseUrl, options), users: 0 };
    shared.set(key, entry);
  }
  clearTimeout(entry.drop);
  entry.drop = undefined;
  if (entry.users === 0) entry.session.reopen();
  entry.users++;
  const held = entry;
  let released = false;
  return {
    session: held.session,
    release: () => {
      if (released) return;
      released = true;
      if (--held.users > 0) return;
      held.session.close();
      held.drop = setTimeout(() => {
        if (held.users === 0 && shared.get(key) === held) shared.delete(key);
      }, SHARED_LINGER_MS);
    },
  };
}

/** Forgets every shared session (tests). */
export function resetSharedSessions(): void {
  for (const entry of shared.values()) {
    entry.session.close();
    clearTimeout(entry.drop);
  }
  shared.clear();
}
