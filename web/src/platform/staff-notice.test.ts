import { describe, expect, it } from 'vitest';

import { staffNoticeText } from './staff-notice';

describe('a platform order’s notice to staff', () => {
  it('names the platform by its label and keeps a form it does not know as written', () => {
    const cases: [string, string][] = [
      ['wolt cancelled order 12, which holds a card payment — refund it, then void', 'Wolt cancelled order 12, which holds a payment (Card) — refund it, then void'],
      ['wolt changed order 12 after it was settled — check it and refund if needed', 'Wolt changed order 12 after it was settled — check it and refund if needed'],
      ['something else entirely', 'something else entirely'],
    ];
    for (const [stored, shown] of cases) expect(staffNoticeText(stored, 'wolt')).toBe(shown);
  });
});
