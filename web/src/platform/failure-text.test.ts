import { describe, expect, it } from 'vitest';

import type { CommandError } from '../generated/bindings';
import type { Rejection } from '../generated/records';
import { translate } from '../i18n/i18n';
import { cleanRefusalDetail, failureLine, failureText, type FailureContext } from './failure-text';

const refused = (code: Rejection['code'], message: string, more: Partial<Rejection> = {}): CommandError => ({
  kind: 'rejected',
  rejection: { code, message, ...more },
});
const ORDER_ID = '0190a3b2-7c4d-7e8f-9a0b-1c2d3e4f5a6b';
const ULID = '01HZX3K5M7N9P1Q3R5S7T9V1W3';
const t = (key: string, values?: Record<string, unknown>) => translate(key, values);

describe('failure texts', () => {
  it('turn every failure into a title and a detail line', () => {
    const cases: [string, CommandError, FailureContext, string, string | null][] = [
      ['a permission refusal names nothing useful', refused('FORBIDDEN', 'this account may not venue.write', { permission: 'venue.write' }),
        'order', 'Your account is not allowed to do that.', null],
      ['a closed order gets its own detail', refused('ILLEGAL_STATE', `order ${ORDER_ID} is voided`),
        'order', 'That cannot be done to this order as it stands.', 'This order was voided.'],
      ['written off', refused('ILLEGAL_STATE', `order ${ULID} is written_off`),
        'order', 'That cannot be done to this order as it stands.', 'This order was written off.'],
      ['any other sentence is cleaned of its ids', refused('ILLEGAL_STATE', `line ${ORDER_ID} of order ${ULID} was already sent , twice`),
        'order', 'That cannot be done to this order as it stands.', 'line of order was already sent, twice'],
      ['the master being older never has a detail', refused('MASTER_OUTDATED', 'the master runs 0.6.0 and cannot take submit_command'),
        'order', 'The master runs an older Corvanto that cannot do this yet. Update it on the master.', null],
      ['a reason with a title of its own', refused('FORBIDDEN', 'card payments are off on this device', { reason: 'device_payment_off' }),
        'order', 'This device does not take that payment — it is taken at the terminal.', null],
      ['a code the translations do not know', { kind: 'rejected', rejection: { code: 'NEW_CODE' as never, message: 'try later' } },
        'order', 'try later', null],
      ['the throttle keeps its sentence', refused('FORBIDDEN', 'too many wrong PINs — wait 1s and try again'),
        'settings', 'Your account is not allowed to do that.', 'too many wrong PINs — wait 1s and try again'],
      ['an unreachable master at the till', { kind: 'internal', message: 'master unreachable: connection refused' },
        'order', "The master cannot be reached. New orders can still be taken here — they are queued and reach it on reconnect; changes to other orders wait until it is back.", null],
      ['an unreachable master elsewhere', { kind: 'internal', message: 'master unreachable: timed out' },
        'settings', 'The master cannot be reached, so this was not saved. Try again once it is back.', null],
      ['an internal failure as it is', { kind: 'internal', message: 'database is locked' }, 'kitchen', 'database is locked', null],
      ["the shell's own text", 'Command x not found', 'order', 'Command x not found', null],
    ];
    for (const [what, failure, context, title, detail] of cases) {
      expect(failureText(failure, t, context), what).toEqual({ title, detail });
    }
  });

  it('give every sentence the engine refuses a settled order with its own detail', () => {
    const title = 'That cannot be done to this order as it stands.';
    const cases: [string, string, string | null][] = [
      // A command on a line of the order: the engine leaves the order's id out.
      ['a line of a closed order', 'order is closed', 'This order is settled.'],
      ['a line of a voided order', 'order is voided', 'This order was voided.'],
      ['a line of a written-off order', 'order is written_off', 'This order was written off.'],
      // A command on the order itself, the send among them.
      ['a closed order', `order ${ORDER_ID} is closed`, 'This order is settled.'],
      ['a voided order', `order ${ORDER_ID} is voided`, 'This order was voided.'],
      ['a written-off order', `order ${ULID} is written_off`, 'This order was written off.'],
      // Other states and longer sentences keep their own words.
      ['a split order', `order ${ORDER_ID} is split`, 'order is split'],
      ['a reopen of an open order', 'order is open, only closed orders reopen', 'order is open, only closed orders reopen'],
      ['the whole of a split bill', 'the parent order is voided', 'the parent order is voided'],
    ];
    for (const [what, sentence, detail] of cases) {
      expect(failureText(refused('ILLEGAL_STATE', sentence), t), what).toEqual({ title, detail });
    }
  });

  it('join title and detail with a dash on one line', () => {
    expect(failureLine(refused('NOT_FOUND', `staff ${ULID} was removed before this could run`), t)).toBe(
      'That is no longer here — it may have been deleted on another terminal. — staff was removed before this could run',
    );
  });

  it('clean a sentence down to nothing when only a few plain words stay', () => {
    const cases: [string, string | null, string | null][] = [
      ['this account may not order.void', 'order.void', null],
      ['nobody must', null, null],
      [`${ORDER_ID}`, null, null],
      ['order 1 is closed', null, 'order 1 is closed'],
      ['adding a colleague needs someone who may staff.write', 'staff.write', 'adding a colleague needs someone who'],
    ];
    for (const [sentence, permission, detail] of cases) expect(cleanRefusalDetail(sentence, permission), sentence).toBe(detail);
  });
});
