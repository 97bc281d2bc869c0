// The label service's timed rules, without a clock or a store of their own: each takes the
// present instant, so the service and its tests ask the same questions.
import { member } from '../platform/guards';

export type Standing =
  | 'current'
  | 'inFlight'
  | 'due'
  | 'waiting'
  | 'item_gone'
  | 'catalog_unread'
  | 'no_model'
  | 'other_store'
  | 'offline';

export interface Pending {
  pushId: string;
  inputKey: string;
  at: string;
}

export interface Failure {
  state: string;
  inputKey: string;
  at: string;
  detail?: string;
}

export interface LabelState {
  connectionId: string;
  code: string;
  deliveredKey?: string;
  pending?: Pending;
  lastFailure?: Failure;
}

export const IN_FLIGHT_MS = 1800000;
export const WAITING_MS = 300000;

const since = (iso: string, now: number) => now - Date.parse(iso);

/** Where a bound label stands against the content key it should show. */
export function standingOf(state: LabelState, wanted: string, now: number): 'current' | 'inFlight' | 'due' | 'waiting' {
  if (state.pending) return state.pending.inputKey === wanted && since(state.pending.at, now) < IN_FLIGHT_MS ? 'inFlight' : 'due';
  if (state.deliveredKey === wanted) return 'current';
  if (state.lastFailure && state.lastFailure.inputKey === wanted && since(state.lastFailure.at, now) < WAITING_MS) return 'waiting';
  return 'due';
}

export interface Problem {
  message: string;
  problem: string;
  at: number;
  since: number;
  failures: number;
  fingerprint: string;
}

/** How long a failing connection rests after its count of failures. */
export function backOffMs(failures: number): number {
  if (failures <= 1) return 60000;
  if (failures === 2) return 120000;
  if (failures === 3) return 300000;
  return 900000;
}

/** Whether a connection with this problem is tried in this pass; a changed connection at once. */
export function mayRetry(problem: Problem | undefined, fingerprint: string, now: number): boolean {
  if (!problem || problem.fingerprint !== fingerprint) return true;
  return now - problem.at >= backOffMs(problem.failures);
}

/** The problem a failure leaves, from the one before it. */
export function nextProblem(before: Problem | undefined, message: string, problem: string, fingerprint: string, now: number): Problem {
  const same = before !== undefined && before.fingerprint === fingerprint;
  return {
    message,
    problem,
    at: now,
    since: before?.since ?? before?.at ?? now,
    failures: same ? before.failures + 1 : 1,
    fingerprint,
  };
}

const UNREACHABLE = /HTTP 5\d\d|network|fetch|timed out|timeout|unreachable|could not reach|ECONN|ENOTFOUND|offline/i;
const OWN_PROBLEMS = new Set(['unreachable', 'refused', 'misconfigured', 'unknown']);

/** A failure's problem: its own when it carries one, else read from its text. */
export function classify(failure: unknown): string {
  const own = member(failure, 'problem');
  if (typeof own === 'string' && OWN_PROBLEMS.has(own)) return own;
  if (failure instanceof TypeError) return 'unreachable';
  const text = failure instanceof Error ? failure.message : String(failure);
  return UNREACHABLE.test(text) ? 'unreachable' : 'unknown';
}
