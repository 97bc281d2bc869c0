import { describe, expect, it } from 'vitest';

import { acceptableAddress, closeBody, closeOutcome, healthIssues, protocolVerdict, pushOutcome, severityOf, type CloseDocument, type Relayed } from './client';
import { closeDocument, pullMarks } from './sync';
import type { DailyCloseView } from '../generated/records';

const json = (status: number, body: unknown): Relayed => ({ status, etag: null, body: JSON.stringify(body) });
const failure = (status: number, code?: string, message?: string): Relayed =>
  json(status, code ? { error: { code, ...(message ? { message } : {}) } } : {});

describe('addresses', () => {
  it.each([
    ['https://bo.example.com/', 'https://bo.example.com'],
    ['  http://127.0.0.1:8123/  ', 'http://127.0.0.1:8123'],
    ['http://localhost:9', 'http://localhost:9'],
    ['http://[::1]:9/', 'http://[::1]:9'],
    ['http://example.test', null],
    ['http://127.0.0.2:9', null],
    ['https://user:pw@bo.example.com', null],
    ['bo.example.com', null],
    ['', null],
  ])('%j → %j', (typed, base) => {
    expect(acceptableAddress(typed)).toBe(base);
  });
});

describe('push outcomes', () => {
  it.each<[string, Relayed, string, string]>([
    ['network', { status: 0, error: 'Connection refused' }, 'retryable', 'Connection refused'],
    ['ok', json(200, {}), 'ok', ''],
    ['503', failure(503, 'DOWN', ' busy '), 'retryable', 'DOWN: busy'],
    ['429', failure(429), 'retryable', 'HTTP_429'],
    ['401', failure(401, 'UNAUTHENTICATED'), 'retryable', 'UNAUTHENTICATED'],
    ['422', failure(422, 'VALIDATION', 'bad field'), 'refused', 'VALIDATION: bad field'],
    ['not json', { status: 400, body: '<html>' }, 'refused', 'HTTP_400'],
  ])('%s', (_, reply, kind, reason) => {
    const outcome = pushOutcome(reply);
    expect(outcome.kind).toBe(kind);
    if ('reason' in outcome) expect(outcome.reason).toBe(reason);
  });

  it.each<[string, Relayed, string, string | string[]]>([
    ['warnings', json(200, { warnings: [{ code: 'LATE', message: 'sent late' }, { code: 'ROUND', message: 'rounded' }] }), 'ok',
      ['LATE: sent late', 'ROUND: rounded']],
    ['replaced first', json(200, { replaced: true, businessDate: '2026-12-01', warnings: [{ code: 'X', message: 'y' }] }), 'ok',
      ['REPLACED: the backoffice already held a close for 2026-12-01; this push replaced it', 'X: y']],
    ['503', failure(503, 'UNAVAILABLE', 'later'), 'retryable', 'UNAVAILABLE'],
    ['network', { status: 0, error: 'timed out' }, 'retryable', 'timed out'],
    ['409 stale', failure(409, 'STALE_REVISION'), 'needs-manager',
      'STALE_REVISION: the backoffice already holds a newer close for 2026-12-02 (revision 1 was sent) — was this terminal\'s database restored?'],
    ['401', failure(401, 'UNAUTHENTICATED'), 'needs-manager', 'UNAUTHENTICATED: credential refused — pair this terminal again'],
    ['422', failure(422, 'VALIDATION', 'tipsMinor is negative'), 'needs-manager', 'VALIDATION'],
  ])('close %s', (_, reply, kind, expected) => {
    const outcome = closeOutcome('2026-12-02', 1, reply);
    expect(outcome.kind).toBe(kind);
    if (outcome.kind === 'ok') expect(outcome.warnings).toEqual(expected);
    else expect(outcome.reason).toBe(expected);
  });
});

describe('protocol verdict', () => {
  it.each([
    ['2.3.0', 'ok'], ['2.3', 'ok'], ['2.1.9', 'behind'], ['2.5.0', 'ahead'], ['3.0.0', 'unsupported'],
    [null, 'unknown'], ['two', 'unknown'],
  ])('%j is %s', (served, verdict) => {
    expect(protocolVerdict(served)).toBe(verdict);
  });
});

const view: DailyCloseView = {
  businessDate: '2026-12-02',
  zReportRefs: [],
  revenue: [{ brand: 'rosa', channel: 'dine_in', grossMinor: 1200 }],
  discountsMinor: 0, compsMinor: 0, voidsMinor: 0, tipsMinor: 50, roundingMinor: 0, writeOffsMinor: 0, unsettledMinor: 0, refundsMinor: 0,
  currency: 'EUR', currencyDigits: 2, currencyMixed: false,
  charges: [],
  payments: [{ method: 'card', platform: null, amountMinor: 1250, tipMinor: 50 }, { method: 'cash', platform: null, amountMinor: -20, tipMinor: 0 }],
  itemSales: [{ brand: 'rosa', catalogItemId: 'soup', daypart: null, qty: 2000, grossMinor: 1200, discountMinor: 0, netMinor: 1000 }],
  loyalty: [],
  deposits: null,
};

describe('the close body', () => {
  it('carries the figures in the wire form', () => {
    const body = closeBody(closeDocument(view, '0.7.0'), 3);
    expect(body).toEqual({ body: {
      businessDate: '2026-12-02', revision: 3, currency: 'EUR', currencyDigits: 2,
      revenue: [{ brand: 'rosa', channel: 'dine_in', grossMinor: 1200 }],
      discountsMinor: 0, compsMinor: 0, voidsMinor: 0, tipsMinor: 50, writeOffsMinor: 0, unsettledMinor: 0, roundingMinor: 0, refundsMinor: 0,
      payments: [{ method: 'card', amountMinor: 1250, tipMinor: 50 }, { method: 'cash', amountMinor: 0 }],
      itemSales: [{ brand: 'rosa', itemId: 'soup', qty: 2000, grossMinor: 1200, netMinor: 1000 }],
      terminalVersion: 'corvanto/0.7.0',
    } });
  });

  it('needs a manager without a money stamp, unless an empty day takes the venue\'s', () => {
    const unstamped: CloseDocument = closeDocument({ ...view, currency: null, currencyDigits: null }, '0.7.0', { currency: 'EUR', currencyDigits: 2 });
    expect(closeBody(unstamped, 1)).toEqual({
      kind: 'needs-manager',
      reason: 'NO_CURRENCY_STAMP: the close for 2026-12-02 carries no currency — it predates the money stamp',
    });
    const emptyDay = closeDocument({ ...view, currency: null, currencyDigits: null, revenue: [], payments: [], itemSales: [], tipsMinor: 0 }, '0.7.0',
      { currency: 'EUR', currencyDigits: 2 });
    expect(closeBody(emptyDay, 1)).toMatchObject({ body: { currency: 'EUR', currencyDigits: 2 } });
  });
});

describe('pull marks', () => {
  it.each([
    [{ ok: true }, { sync_catalog_at: 7, sync_catalog_fail_count: '0' }, ['sync_auth_refused_at', 'sync_catalog_refused_at']],
    [{ ok: false, credentialRefused: true }, { sync_auth_refused_at: 7 }, []],
    [{ ok: false, catalogRefused: true }, { sync_catalog_refused_at: 7 }, []],
    [{ ok: false }, {}, []],
  ])('%j', (summary, set, remove) => {
    expect(pullMarks(summary, 7)).toEqual({ set, remove });
  });
});

describe('health', () => {
  const hour = 3_600_000;
  const base = { closes: [], now: 10 * hour };
  it.each([
    ['two failures 30 minutes after a success', { catalogAt: 10 * hour - hour / 2, failCount: 2, failAt: 10 * hour }, []],
    ['two failures 61 minutes after a success', { catalogAt: 10 * hour - 61 * 60_000, failCount: 2, failAt: 10 * hour }, ['unreachable']],
    ['one failure, never a success', { failCount: 1, failAt: 10 * hour }, []],
    ['two failures, never a success', { failCount: 2, failAt: 10 * hour }, ['unreachable']],
    ['refused credential over the rest', { authRefusedAt: 5, catalogRefusedAt: 5, failCount: 3, failAt: 5 }, ['credential_refused']],
    ['a refusal before the last success is old news', { catalogAt: 9, authRefusedAt: 5 }, []],
    ['no prices', { catalogAt: 1, catalogRefusedAt: 2 }, ['catalog_no_prices']],
    ['mismatch', { catalogAt: 1, mismatch: 'conn-9' }, ['connection_mismatch']],
  ])('%s', (_, marks, ids) => {
    expect(healthIssues({ ...base, ...marks }).map((i) => i.id)).toEqual(ids);
  });

  it('counts the closes with the oldest date', () => {
    const issues = healthIssues({ ...base, catalogAt: 10 * hour, closes: [
      { businessDate: '2026-12-03', status: 'rejected', attempts: 1 },
      { businessDate: '2026-12-01', status: 'rejected', attempts: 2 },
      { businessDate: '2026-12-02', status: 'pending', attempts: 1 },
      { businessDate: '2026-12-04', status: 'pending', attempts: 0 },
    ] });
    expect(issues).toEqual([
      { id: 'close_rejected', severity: 'error', count: 2, date: '2026-12-01' },
      { id: 'close_failing', severity: 'warn', count: 1, date: '2026-12-02' },
    ]);
    expect(severityOf(issues)).toBe('error');
  });
});
