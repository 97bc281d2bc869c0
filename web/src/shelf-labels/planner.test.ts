import { describe, expect, it } from 'vitest';
import { backOffMs, classify, mayRetry, nextProblem, standingOf, type LabelState, type Problem } from './planner';

const NOW = Date.parse('2026-12-30T12:00:00Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const base: LabelState = { connectionId: 'esl-1', code: 'A1' };

describe('a label stands', () => {
  it.each<[string, LabelState, string]>([
    ['due with nothing pushed', base, 'due'],
    ['current once its content was delivered', { ...base, deliveredKey: 'K' }, 'current'],
    ['due when the content changed since', { ...base, deliveredKey: 'OLD' }, 'due'],
    ['in flight with a young push of its content', { ...base, pending: { pushId: 'bp-1', inputKey: 'K', at: ago(1799999) } }, 'inFlight'],
    ['due when that push is 30 minutes old', { ...base, pending: { pushId: 'bp-1', inputKey: 'K', at: ago(1800000) } }, 'due'],
    ['due when the push carried other content', { ...base, deliveredKey: 'K', pending: { pushId: 'bp-1', inputKey: 'OLD', at: ago(1000) } }, 'due'],
    ['waiting after a failure of its content under 5 minutes ago', { ...base, lastFailure: { state: 'offline', inputKey: 'K', at: ago(299999) } }, 'waiting'],
    ['due again 5 minutes after that failure', { ...base, lastFailure: { state: 'offline', inputKey: 'K', at: ago(300000) } }, 'due'],
    ['due when the failure was of other content', { ...base, lastFailure: { state: 'offline', inputKey: 'OLD', at: ago(1000) } }, 'due'],
  ])('%s', (_, state, standing) => {
    expect(standingOf(state, 'K', NOW)).toBe(standing);
  });
});

describe('a failing connection', () => {
  const problem = (failures: number, msAgo: number, fingerprint = 'f'): Problem => ({
    message: 'x',
    problem: 'unreachable',
    at: NOW - msAgo,
    since: NOW - 3600000,
    failures,
    fingerprint,
  });

  it.each([
    [1, 60000],
    [2, 120000],
    [3, 300000],
    [4, 900000],
    [9, 900000],
  ])('after %i failures rests %i ms, and not a millisecond less', (failures, rest) => {
    expect(backOffMs(failures)).toBe(rest);
    expect(mayRetry(problem(failures, rest - 1), 'f', NOW)).toBe(false);
    expect(mayRetry(problem(failures, rest), 'f', NOW)).toBe(true);
  });

  it('is tried at once when the connection changed, or has no problem', () => {
    expect(mayRetry(problem(4, 1), 'changed', NOW)).toBe(true);
    expect(mayRetry(undefined, 'f', NOW)).toBe(true);
  });

  it('counts failures of the same connection and keeps when they began', () => {
    const first = nextProblem(undefined, 'down', 'unreachable', 'f', NOW);
    expect(first).toMatchObject({ failures: 1, since: NOW, at: NOW });
    const second = nextProblem(first, 'down', 'unreachable', 'f', NOW + 60000);
    expect(second).toMatchObject({ failures: 2, since: NOW, at: NOW + 60000 });
    expect(nextProblem(second, 'down', 'unreachable', 'g', NOW + 120000)).toMatchObject({ failures: 1, since: NOW });
  });

  it.each<[unknown, string]>([
    [Object.assign(new Error('wrong account'), { problem: 'refused' }), 'refused'],
    [new TypeError('Failed to fetch'), 'unreachable'],
    [new Error('HTTP 503'), 'unreachable'],
    [new Error('could not reach cloud.example'), 'unreachable'],
    [new Error('timed out — the sending service did not answer'), 'unreachable'],
    [new Error('HTTP 404'), 'unknown'],
    [new Error('unknown label model 7'), 'unknown'],
  ])('%s is %s', (failure, problem) => {
    expect(classify(failure)).toBe(problem);
  });
});
