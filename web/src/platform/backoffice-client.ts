// The page's side of the back office. The back end holds the pairing and its credential, runs the
// pulls and, with its own worker, builds and pushes the daily closes and runs the feeds; the page
// reads their state.
import { commands } from '../generated/bindings';
import { isObject, member } from './guards';

export const SUPPORTED_PROTOCOL = '2.3.0';

/** The typed address trimmed and without a trailing "/", when https or plain http to loopback. */
export function acceptableAddress(typed: string): string | null {
  const base = typed.trim().replace(/\/+$/, '');
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return null;
  }
  if (url.username || url.password || url.search || url.hash) return null;
  if (url.protocol === 'https:') return base;
  if (url.protocol === 'http:' && ['localhost', '127.0.0.1', '[::1]'].includes(url.hostname)) return base;
  return null;
}

/** A JSON text's value, or nothing when it is not JSON. */
export function parsed(body: string | undefined | null): unknown {
  if (body === undefined || body === null || body === '') return undefined;
  try {
    const value: unknown = JSON.parse(body);
    return value;
  } catch {
    return undefined;
  }
}

const isRecord = (v: unknown): v is Record<string, unknown> => isObject(v) && !Array.isArray(v);
const textOr = (v: unknown, or: string | null = null) => (typeof v === 'string' ? v : or);

export type ProtocolVerdict = 'ok' | 'unknown' | 'unsupported' | 'behind' | 'ahead';

/** The served version against the supported one, by major and minor. */
export function protocolVerdict(served: string | null | undefined, supported: string | null = SUPPORTED_PROTOCOL): ProtocolVerdict {
  if (!supported) return 'ok';
  if (!served) return 'unknown';
  const two = (v: string) => {
    const m = /^(\d+)\.(\d+)/.exec(v);
    return m ? [Number(m[1]), Number(m[2])] as const : null;
  };
  const s = two(served);
  const w = two(supported);
  if (!s || !w) return 'unknown';
  if (s[0] !== w[0]) return 'unsupported';
  if (s[1] < w[1]) return 'behind';
  if (s[1] > w[1]) return 'ahead';
  return 'ok';
}

// ---- the back end's commands -----------------------------------------------------------------

export type BackofficeStatus = {
  paired: boolean;
  host: string | null;
  loopbackOrigin: string | null;
  connectionId: string | null;
  connectionName: string | null;
  connectionMismatch: string | null;
  apiVersion: string | null;
  capabilities: Record<string, unknown>;
  purchasingScope: string | null;
};

function statusOf(value: unknown): BackofficeStatus | null {
  if (!isRecord(value) || typeof value.paired !== 'boolean') return null;
  return {
    paired: value.paired,
    host: textOr(value.host),
    loopbackOrigin: textOr(value.loopbackOrigin),
    connectionId: textOr(value.connectionId),
    connectionName: textOr(value.connectionName),
    connectionMismatch: textOr(value.connectionMismatch),
    apiVersion: textOr(value.apiVersion),
    capabilities: isRecord(value.capabilities) ? value.capabilities : {},
    purchasingScope: textOr(value.purchasingScope),
  };
}

export async function backofficeStatus(): Promise<BackofficeStatus | null> {
  const answer = await commands.backofficeStatus().catch(() => null);
  return answer && answer.status === 'ok' ? statusOf(answer.data) : null;
}

/** Whether a device profile is in training, where nothing leaves the device for the back office. */
export const inTraining = (profile: unknown): boolean => isObject(profile) && isObject(profile.training);

/** Whether a back office manages this venue now: paired and not in training; null when either could not be read. */
export async function readManaged(): Promise<boolean | null> {
  const [status, profile] = await Promise.all([backofficeStatus(), commands.getDeviceProfile().catch(() => undefined)]);
  if (status === null || profile === undefined) return null;
  return status.paired && !inTraining(profile);
}

/** The message of a failed command's error, whichever form it took. */
export function failureMessage(error: unknown, or: string): string {
  return textOr(member(member(error, 'rejection'), 'message')) ?? textOr(member(error, 'message')) ?? or;
}

// ---- health ----------------------------------------------------------------------------------

export type HealthMarks = {
  catalogAt?: number | null;
  failCount?: number | null;
  failAt?: number | null;
  authRefusedAt?: number | null;
  catalogRefusedAt?: number | null;
  mismatch?: string | null;
  closes: { businessDate: string; status: string; attempts: number }[];
  now: number;
};
export type HealthIssue =
  | { id: 'close_rejected' | 'close_failing'; severity: 'error' | 'warn'; count: number; date: string }
  | { id: 'credential_refused' | 'catalog_no_prices' | 'unreachable'; severity: 'error' | 'warn' }
  | { id: 'connection_mismatch'; severity: 'warn'; served: string };

const HOUR_MS = 3_600_000;

/** The connected venue's health issues, at most one of the three catalog ones. */
export function healthIssues(m: HealthMarks): HealthIssue[] {
  const issues: HealthIssue[] = [];
  const oldest = (rows: HealthMarks['closes']) => [...rows].sort((a, b) => a.businessDate.localeCompare(b.businessDate))[0]?.businessDate ?? '';
  const rejected = m.closes.filter((c) => c.status === 'rejected');
  if (rejected.length > 0) issues.push({ id: 'close_rejected', severity: 'error', count: rejected.length, date: oldest(rejected) });
  const failing = m.closes.filter((c) => c.status === 'pending' && c.attempts > 0);
  if (failing.length > 0) issues.push({ id: 'close_failing', severity: 'warn', count: failing.length, date: oldest(failing) });
  const success = m.catalogAt ?? null;
  if (m.authRefusedAt != null && (success === null || m.authRefusedAt >= success)) {
    issues.push({ id: 'credential_refused', severity: 'error' });
  } else if (m.catalogRefusedAt != null && (success === null || m.catalogRefusedAt >= success)) {
    issues.push({ id: 'catalog_no_prices', severity: 'warn' });
  } else if ((m.failCount ?? 0) >= 2 && m.failAt != null
    && (success === null || (m.failAt > success && m.now - success > HOUR_MS))) {
    issues.push({ id: 'unreachable', severity: 'warn' });
  }
  if (m.mismatch) issues.push({ id: 'connection_mismatch', severity: 'warn', served: m.mismatch });
  return issues;
}

export const severityOf = (issues: readonly HealthIssue[]) =>
  issues.some((i) => i.severity === 'error') ? 'error' : issues.length > 0 ? 'warn' : 'ok';
