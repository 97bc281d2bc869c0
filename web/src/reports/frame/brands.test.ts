import { describe, expect, it } from 'vitest';

import { brandLabel, brandLabelsOf } from './brands';

describe('the report\'s brands', () => {
  // The engine reads the older forms the report read (a bare text, an "id") as slugs, so the
  // report and the stations tab list the same brands.
  it('are the engine\'s reading of the brands, shown by name or slug', () => {
    const brands = brandLabelsOf([{ slug: 'b1', name: ' Bistro ' }, { slug: 'b2', name: null }]);
    expect(brands).toEqual([{ id: 'b1', label: 'Bistro' }, { id: 'b2', label: 'b2' }]);
    expect(brandLabel(brands, 'x')).toBe('x');
    expect(brandLabelsOf(null)).toEqual([]);
  });
});
