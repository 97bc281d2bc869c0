import { describe, expect, it } from 'vitest';

import { brandLabel, brandLabelsOf } from './brands';

describe('the report\'s brands', () => {
  // Stored ["house", {"id": "x"}, {"slug": "b1", "name": " Bistro "}]: the report once listed
  // "house" and "x" as brands; the engine reads a brand by its slug only, and so does the report.
  it('are the engine\'s reading of the brands, shown by name or slug', () => {
    const brands = brandLabelsOf([{ slug: 'b1', name: ' Bistro ' }, { slug: 'b2', name: null }]);
    expect(brands).toEqual([{ id: 'b1', label: 'Bistro' }, { id: 'b2', label: 'b2' }]);
    expect(brandLabel(brands, 'x')).toBe('x');
    expect(brandLabelsOf(null)).toEqual([]);
  });
});
