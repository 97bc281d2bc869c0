import { describe, expect, it } from 'vitest';

import type { ExternalOrderPickingView } from '../generated/records';
import { externalOrderRow } from '../testing/external-order';
import { pickedLines } from './mapping';

const items = [
  { externalId: 'soup', name: 'Soup', qty: 2, unitPriceMinor: 400 },
  { externalId: 'cheese', name: 'Cheese', qty: 1, unitPriceMinor: 1200, measure: { quantityMilli: 500, unit: 'kg' } },
  { externalId: 'milk', name: 'Milk', qty: 3, unitPriceMinor: 150 },
];
const picking = (over: Partial<ExternalOrderPickingView>): ExternalOrderPickingView =>
  ({ pickerStaffId: null, pickerDeviceId: null, claimedAt: null, packed: [], unavailable: [], replacements: [], updatedAt: '', ...over });
const oat = { forExternalId: 'milk', sku: 'oat', name: 'Oat drink', qty: 2, unitPriceMinor: 220, catalogItemId: 'oat' };

describe('what the platform is told was packed', () => {
  it.each([
    ['nothing picked', null, null],
    ['a picking record with nothing counted', picking({}), null],
    ['a line short, a weighed one, one not counted', picking({ packed: [{ externalId: 'soup', count: 1 }, { externalId: 'cheese', count: 1, qtyMilli: 430 }] }),
      [{ externalId: 'soup', amount: 1 }, { externalId: 'cheese', amount: 1, measure: { quantity: 0.43, unit: 'kg' } }, { externalId: 'milk', amount: 3 }]],
    ['an unavailable line with its replacement, a count above the ordered', picking({ packed: [{ externalId: 'soup', count: 5 }, { externalId: 'milk', count: 3 }],
      unavailable: ['milk', 'cheese'], replacements: [oat] }),
    [{ externalId: 'soup', amount: 2 }, { externalId: 'cheese', amount: 0 },
      { externalId: 'milk', amount: 0, replacement: { sku: 'oat', name: 'Oat drink', quantity: 2, unitPriceMinor: 220 } }]],
  ])('%s', (_case, record, sent) => expect(pickedLines(externalOrderRow({ items, picking: record }))).toEqual(sent));
});
