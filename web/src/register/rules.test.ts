import { describe, expect, it } from 'vitest';

import { closeResultKeys, overShort } from './rules';

describe('over/short', () => {
  it.each([
    [9500, 10000, { state: 'short', minor: 500 }],
    [10250, 10000, { state: 'over', minor: 250 }],
    [10000, 10000, { state: 'balanced' }],
  ])('counted %i against %i', (counted, expected, difference) => {
    expect(overShort(counted, expected)).toEqual(difference);
  });
});

describe('close result', () => {
  it('claims the queue and the Z copy only when both happened', () => {
    expect(closeResultKeys(true, true)).toEqual(['corvanto.register.close_done_both']);
    expect(closeResultKeys(false, false)).toEqual(['corvanto.register.z_not_printed']);
    expect(closeResultKeys(true, false)).toEqual(['corvanto.register.close_queued', 'corvanto.register.z_not_printed']);
  });
});
