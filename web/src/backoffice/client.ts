// The page's side of the back office. The back end holds the pairing and its credential and runs
// the pulls; the page builds the pushes (the daily close, the feeds), hands each to
// `backoffice_request`, and reads the answer into an outcome here.
import { commands } from '../generated/bindings';
import type { CloseDeposits, DailyCloseView } from '../generated/records';
import { isObject, member } from '../platform/guards';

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

export type Relayed = { status: number; etag?: string | null; body?: string; error?: string };
export type Outcome =
  | { kind: 'ok'; warnings: string[] }
  | { kind: 'retryable'; reason: string }
  | { kind: 'refused'; reason: string }
  | { kind: 'needs-manager'; reason: string };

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

/** `error.code` of a failed answer's JSON body, else "HTTP_" + the status. */
export function errorCode(reply: Relayed): string {
  const body = parsed(reply.body);
  const error = isRecord(body) ? body.error : undefined;
  if (isRecord(error) && typeof error.code === 'string' && error.code !== '') return error.code;
  return `HTTP_${reply.status}`;
}

/** The code, and ": " + the message when the body has a non-empty one. */
export function failureReason(reply: Relayed): string {
  const body = parsed(reply.body);
  if (body === undefined) return `HTTP_${reply.status}`;
  const code = errorCode(reply);
  const error = isRecord(body) ? body.error : undefined;
  const message = isRecord(error) && typeof error.message === 'string' ? error.message.trim() : '';
  return message ? `${code}: ${message}` : code;
}

const ok = (status: number) => status >= 200 && status < 300;
const retryableStatus = (status: number) => status >= 500 || status === 429 || status === 408;

/** The common rule of a push: network failures, 5xx, 429, 408 and 401 are retried later. */
export function pushOutcome(reply: Relayed): Outcome {
  if (reply.status === 0) return { kind: 'retryable', reason: reply.error || 'network error' };
  if (ok(reply.status)) return { kind: 'ok', warnings: [] };
  if (retryableStatus(reply.status) || reply.status === 401) return { kind: 'retryable', reason: failureReason(reply) };
  return { kind: 'refused', reason: failureReason(reply) };
}

/** A close push's answer: ok with its warnings, retryable, or needs-manager. */
export function closeOutcome(date: string, revision: number, reply: Relayed): Outcome {
  if (reply.status === 0) return { kind: 'retryable', reason: reply.error || 'network error' };
  if (ok(reply.status)) {
    const body = parsed(reply.body);
    const warnings: string[] = [];
    if (isRecord(body)) {
      if (body.replaced === true) {
        const on = typeof body.businessDate === 'string' ? body.businessDate : date;
        warnings.push(`REPLACED: the backoffice already held a close for ${on}; this push replaced it`);
      }
      if (Array.isArray(body.warnings)) {
        for (const w of body.warnings) {
          if (isRecord(w)) warnings.push(`${String(w.code ?? '')}: ${String(w.message ?? '')}`);
        }
      }
    }
    return { kind: 'ok', warnings };
  }
  const code = errorCode(reply);
  if (retryableStatus(reply.status)) return { kind: 'retryable', reason: code };
  if (reply.status === 401) return { kind: 'needs-manager', reason: `${code}: credential refused — pair this terminal again` };
  if (code === 'STALE_REVISION') {
    return {
      kind: 'needs-manager',
      reason: `${code}: the backoffice already holds a newer close for ${date} (revision ${revision} was sent) — was this terminal's database restored?`,
    };
  }
  return { kind: 'needs-manager', reason: code };
}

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

// ---- the daily close -------------------------------------------------------------------------

/** The stored close document, as the close build queues it. */
export type CloseDocument = {
  businessDate: string;
  currency?: string | null;
  currencyDigits?: number | null;
  zReportRefs: string[];
  revenue: { brand: string; channel: string; grossMinor: number }[];
  vatMinor: number | null;
  discountsMinor: number;
  compsMinor: number;
  voidsMinor: number;
  tipsMinor: number;
  roundingMinor: number;
  writeOffsMinor: number;
  unsettledMinor: number;
  refundsMinor?: number;
  charges: { id: string; label: string; amountMinor: number }[];
  payments: { method: string; platform?: string | null; amountMinor: number; tipMinor: number }[];
  itemSales: { brand: string; itemId: string; daypart: string | null; qty: number; grossMinor: number; netMinor: number }[];
  loyalty: DailyCloseView['loyalty'];
  deposits?: CloseDeposits | null;
  appVersion: string;
};

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/**
 * The body of POST /v2/close from a queued close document, or the needs-manager outcome of a
 * close without its money stamp. The document is read member by member: a row queued by an older
 * build still goes up with what it holds.
 */
export function closeBody(close: unknown, revision: number): { body: Record<string, unknown> } | Outcome {
  const c = (key: string) => member(close, key);
  const date = text(c('businessDate'));
  const digits = c('currencyDigits');
  if (typeof c('currency') !== 'string' || c('currency') === '' || typeof digits !== 'number') {
    return { kind: 'needs-manager', reason: `NO_CURRENCY_STAMP: the close for ${date} carries no currency — it predates the money stamp` };
  }
  const body: Record<string, unknown> = { businessDate: date, revision, currency: c('currency'), currencyDigits: digits };
  const refs = list(c('zReportRefs')).filter((r) => typeof r === 'string');
  if (refs.length > 0) body.zReportRefs = refs;
  body.revenue = list(c('revenue')).map((r) => ({ brand: text(member(r, 'brand')), channel: text(member(r, 'channel')), grossMinor: num(member(r, 'grossMinor')) }));
  if (typeof c('vatMinor') === 'number') body.vatMinor = c('vatMinor');
  for (const key of ['discountsMinor', 'compsMinor', 'voidsMinor', 'tipsMinor', 'writeOffsMinor', 'unsettledMinor', 'roundingMinor', 'refundsMinor']) body[key] = num(c(key));
  const charges = list(c('charges'));
  if (charges.length > 0) body.charges = charges.map((x) => ({ id: text(member(x, 'id')), label: text(member(x, 'label')), amountMinor: num(member(x, 'amountMinor')) }));
  const platformOf = (x: unknown) => (typeof member(x, 'platform') === 'string' && member(x, 'platform') !== '' ? { platform: member(x, 'platform') } : {});
  body.payments = list(c('payments')).map((p) => ({
    method: text(member(p, 'method')),
    ...platformOf(p),
    amountMinor: Math.max(0, num(member(p, 'amountMinor'))),
    ...(num(member(p, 'tipMinor')) > 0 ? { tipMinor: num(member(p, 'tipMinor')) } : {}),
  }));
  body.itemSales = list(c('itemSales')).map((x) => ({
    brand: text(member(x, 'brand')),
    itemId: text(member(x, 'itemId')),
    ...(typeof member(x, 'daypart') === 'string' ? { daypart: member(x, 'daypart') } : {}),
    qty: num(member(x, 'qty')),
    grossMinor: num(member(x, 'grossMinor')),
    netMinor: num(member(x, 'netMinor')),
  }));
  const loyalty = list(c('loyalty'));
  if (loyalty.length > 0) {
    body.loyalty = loyalty.map((l) => ({
      programId: text(member(l, 'programId')),
      ...(typeof member(l, 'programName') === 'string' ? { programName: member(l, 'programName') } : {}),
      unitsIssued: num(member(l, 'unitsIssued')),
      unitsRedeemed: num(member(l, 'unitsRedeemed')),
      unitsReversed: num(member(l, 'unitsReversed')),
      unitsExpired: num(member(l, 'unitsExpired')),
      unitsAdjusted: num(member(l, 'unitsAdjusted')),
      discountMinor: num(member(l, 'discountMinor')),
    }));
  }
  const deposits = c('deposits');
  if (isRecord(deposits)) {
    const move = (m: unknown) => ({ method: text(member(m, 'method')), ...platformOf(m), amountMinor: num(member(m, 'amountMinor')) });
    body.deposits = {
      taken: list(deposits.taken).map(move),
      returned: list(deposits.returned).map(move),
      appliedMinor: num(deposits.appliedMinor),
      keptMinor: num(deposits.keptMinor),
      heldMinor: num(deposits.heldMinor),
    };
  }
  body.terminalVersion = text(c('appVersion'));
  return { body };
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

/** Whether a back office manages this venue now: paired and not in training; null when either could not be read. */
export async function readManaged(): Promise<boolean | null> {
  const [status, profile] = await Promise.all([backofficeStatus(), commands.getDeviceProfile().catch(() => undefined)]);
  if (status === null || profile === undefined) return null;
  return status.paired && !(isObject(profile) && isObject(profile.training));
}

/** The message of a failed command's error, whichever form it took. */
export function failureMessage(error: unknown, or: string): string {
  return textOr(member(member(error, 'rejection'), 'message')) ?? textOr(member(error, 'message')) ?? or;
}

/** Relays one request to the paired back office; a refusal of the relay itself reads as a network failure. */
export async function relay(method: string, path: string, body?: unknown, etag?: string): Promise<Relayed> {
  const answer = await commands
    .backofficeRequest({ method, path, body: body === undefined ? null : JSON.stringify(body), etag: etag ?? null })
    .catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
  if (answer.status === 'error') return { status: 0, error: failureMessage(answer.error, 'network error') };
  const status = member(answer.data, 'status');
  return {
    status: typeof status === 'number' ? status : 0,
    etag: textOr(member(answer.data, 'etag')),
    body: textOr(member(answer.data, 'body')) ?? undefined,
    error: textOr(member(answer.data, 'error')) ?? undefined,
  };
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
