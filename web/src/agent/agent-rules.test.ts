import { describe, expect, it } from 'vitest';

import type { DeviceView } from '../generated/records';
import { actsAs, assistantsOf, codeStanding } from './agent-rules';

const noon = Date.parse('2026-05-01T12:00:00Z');
const code = { code: '123456', ttlSeconds: 300, receivedAt: noon };

describe('a connection code', () => {
  it.each([
    ['at once', noon, null, { kind: 'live', left: 300 }],
    ['a second before the end', noon + 299_000, null, { kind: 'live', left: 1 }],
    ['at the end', noon + 300_000, null, { kind: 'expired' }],
    ['said dead for this code', noon + 1000, { code: '123456', live: false }, { kind: 'gone' }],
    ['said dead for an older code', noon + 1000, { code: '999999', live: false }, { kind: 'live', left: 299 }],
    ['expired wins over gone', noon + 400_000, { code: '123456', live: false }, { kind: 'expired' }],
  ])('%s', (_, now, alive, expected) => {
    expect(codeStanding(code, alive, now)).toEqual(expected);
  });
});

describe('the assistants', () => {
  const device = (over: Partial<DeviceView>): DeviceView => ({
    id: 'd', name: 'n', role: 'agent', active: true, lastSeenAt: null, appVersion: null, platform: null, model: null, payments: null, policy: {}, formFactor: null, lastAction: null, ...over,
  });
  it('lists active assistants only, each acting for a listed name, an unlisted id, or nobody', () => {
    const list = [device({ id: 'a' }), device({ id: 'b', active: false }), device({ id: 'c', role: 'terminal' })];
    expect(assistantsOf(list).map((d) => d.id)).toEqual(['a']);
    const staff = [{ id: 's1', name: 'Ana' }];
    expect(actsAs({ actorStaffId: 's1' }, staff)).toBe('Ana');
    expect(actsAs({ actorStaffId: 'gone' }, staff)).toBe('gone');
    expect(actsAs({ actorStaffId: null }, staff)).toBeNull();
    expect(actsAs({}, staff)).toBeNull();
  });
});
