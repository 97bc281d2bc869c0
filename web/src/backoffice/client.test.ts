import { describe, expect, it } from 'vitest';

import { acceptableAddress, healthIssues, protocolVerdict, severityOf } from '../platform/backoffice-client';
import { pullMarks } from './sync';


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

describe('protocol verdict', () => {
  it.each([
    ['2.3.0', 'ok'], ['2.3', 'ok'], ['2.1.9', 'behind'], ['2.5.0', 'ahead'], ['3.0.0', 'unsupported'],
    [null, 'unknown'], ['two', 'unknown'],
  ])('%j is %s', (served, verdict) => {
    expect(protocolVerdict(served)).toBe(verdict);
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
