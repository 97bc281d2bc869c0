import { describe, expect, it } from 'vitest';

import { detailText } from './notices';

describe('detailText', () => {
  it('re-indents the JSON part of a message and leaves other text alone', () => {
    expect(detailText('refused: {"code":"STALE","seq":41}')).toBe('refused: {\n  "code": "STALE",\n  "seq": 41\n}');
    expect(detailText('list [1,2]')).toBe('list [\n  1,\n  2\n]');
    expect(detailText('broken {"code":')).toBe('broken {"code":');
    expect(detailText('no json here')).toBe('no json here');
  });
});
