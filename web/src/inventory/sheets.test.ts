import { describe, expect, it } from 'vitest';

import en from '../i18n/locales/en.json';
import { unit } from '../testing/stock';
import { countSheet, goodsReceivedNote } from './sheets';

const t = (key: string) => key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], en) as string;
const ctx = { headerLines: ['Chez Nous'], date: '29.12.2026', t };

describe('paper', () => {
  it('lists every active unit that is counted on the count sheet, blank boxes to write in', () => {
    const units = [
      unit({ id: 'item:main:cola', brand: 'main', name: 'Cola', unit: 'pc', onHandMilli: 12000 }),
      unit({ id: 'unit:sauce', name: 'Sauce', unit: 'l', onHandMilli: null }),
      unit({ id: 'unit:soup', name: 'Soup', mode: 'expanded', onHandMilli: null }),
      unit({ id: 'unit:old', name: 'Old', archivedAt: '2026-01-01T00:00:00Z' }),
    ];
    const sheet = countSheet(units, (u) => u.name ?? u.id, ctx);
    expect(sheet.title).toBe('STOCK COUNT SHEET');
    expect(sheet.rows).toEqual([['Cola (main)', 'pc', '12', '', ''], ['Sauce', 'l', 'Not counted', '', '']]);
    expect(sheet.columns.map((c) => [c.widthMm ?? null, c.blank ?? false])).toEqual([[null, false], [22, false], [26, false], [30, true], [44, true]]);
    expect(sheet.notes).toBe('Write the counted quantity in the box. An empty box means the item was not counted today — never zero.');
    expect(sheet.signatures).toEqual(['Counted by', 'Checked by']);
  });

  it('has a unit cost column on the goods received note only when a line has a cost', () => {
    const line = { name: 'Cola', unit: 'pc', qtyMilli: 18000, cost: null, lot: null, expiresAt: null };
    const plain = goodsReceivedNote([line], null, ctx);
    expect(plain.title).toBe('GOODS RECEIVED NOTE');
    expect(plain.columns.map((c) => c.label)).toEqual(['Item', 'Unit', 'Qty']);
    const costed = goodsReceivedNote([line, { ...line, cost: '1.67', lot: 'A1' }], 'W-7', ctx);
    expect(costed.columns.map((c) => c.label)).toEqual(['Item', 'Unit', 'Qty', 'Unit cost', 'Lot', 'Expires']);
    expect(costed.rows[1]).toEqual(['Cola', 'pc', '18', '1.67', 'A1', '']);
    expect(costed.metaRows).toContainEqual({ label: 'Reference', value: 'W-7' });
  });
});
