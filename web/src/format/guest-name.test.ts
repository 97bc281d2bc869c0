import { describe, expect, it } from 'vitest';

import { ERASED_GUEST, guestName } from './guest-name';

describe('guestName', () => {
  it('shows the erased-guest label for the mark and any other name as stored', () => {
    expect(guestName(ERASED_GUEST)).toBe('Erased guest');
    expect(guestName('Ana Beridze')).toBe('Ana Beridze');
    expect(guestName(` ${ERASED_GUEST}`)).toBe(` ${ERASED_GUEST}`);
  });
});
