// How the register page reads a queued close: its state, the back office's refusal and whether
// sending again can help, and the flags of a close it took.
import { describe, expect, it } from 'vitest';

import type { CloseQueueRow } from '../generated/records';
import { closeError, closeStateOf, closeWarnings } from './close-state';

const row = (status: string): CloseQueueRow => ({ businessDate: '2026-03-13', revision: 1, payload: '{}', status, attempts: 1, lastError: null, warnings: null, pushedAt: null });

describe('a queued close as the register shows it', () => {
  it.each([
    [undefined, 'none'],
    [row('pushed'), 'sent'],
    [row('rejected'), 'rejected'],
    [row('pending'), 'waiting'],
    [row('something newer'), 'waiting'],
  ])('%#: %s', (queued, state) => {
    expect(closeStateOf(queued)).toBe(state);
  });

  it.each([
    ['VALIDATION: revenue[0].grossMinor is not an integer', { code: 'VALIDATION', detail: 'revenue[0].grossMinor is not an integer', known: true, retryable: false }],
    ['PERIOD_CLOSED', { code: 'PERIOD_CLOSED', detail: null, known: true, retryable: false }],
    [' UNAUTHENTICATED : credential refused — pair this terminal again ', { code: 'UNAUTHENTICATED', detail: 'credential refused — pair this terminal again', known: true, retryable: false }],
    ['INTERNAL: boom', { code: 'INTERNAL', detail: 'boom', known: true, retryable: true }],
    // An unknown code is shown whole, as it arrived, and may be sent again.
    ['STALE_REVISION: the backoffice already holds a newer close', { code: 'STALE_REVISION: the backoffice already holds a newer close', detail: null, known: false, retryable: true }],
  ])('%s', (lastError, read) => {
    expect(closeError(lastError)).toEqual(read);
  });

  it('reads no error from nothing, and the flags of a taken close by their codes', () => {
    expect(closeError(null)).toBeNull();
    expect(closeError('  ')).toBeNull();
    expect(closeWarnings('["REPLACED: the backoffice already held a close", "VAT_MISMATCH: off by 2"]')).toEqual(['REPLACED', 'VAT_MISMATCH']);
    expect(closeWarnings('not json')).toEqual([]);
    expect(closeWarnings('{"code": "VAT_MISMATCH"}')).toEqual([]);
  });
});
