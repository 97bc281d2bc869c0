// The shelf's guess of a row's height counts the lines the row draws: a line drawn but not
// counted makes every such row taller than its guess, and the list draws again once measured.
import { afterEach, describe, expect, it } from 'vitest';

import type { StockUnitView } from '../generated/records';
import { mount, type Mounted } from '../testing/dom';
import { unit } from '../testing/stock';
import { metaLines, rowHeight, ShelfRow, type RowShows } from './ShelfPage';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const none: RowShows = { brand: null, location: null };
const drawn = { 'data-index': 0, ref: () => undefined };

describe('a shelf row’s guessed lines', () => {
  it.each<[string, Partial<StockUnitView>, RowShows, number]>([
    ['a bare row', {}, none, 0],
    ['its brand and place', {}, { brand: 'main', location: 'Cellar' }, 2],
    ['below its reorder point', { onHandMilli: 500, reorderMilli: 1000 }, none, 1],
    ['at its reorder point with a par to order up to', { onHandMilli: 1000, reorderMilli: 1000, parMilli: 5000, packMilli: 2000 }, none, 1],
    ['archived, below its reorder point (no order line then)', { archivedAt: '2026-12-01T00:00:00Z', onHandMilli: 0, reorderMilli: 1000 }, none, 1],
    ['with a best-before', { nextExpiry: '2027-01-03T00:00:00Z' }, none, 1],
    ['not counted yet, with a reorder point', { onHandMilli: null, reorderMilli: 1000 }, none, 0],
    ['everything at once', { onHandMilli: 0, reorderMilli: 1000, nextExpiry: '2027-01-03T00:00:00Z' }, { brand: 'bar', location: 'Shelf 2' }, 4],
  ])('%s', async (_case, over, shows, lines) => {
    const u = unit(over);
    view = await mount(
      <table><tbody>
        <ShelfRow unit={u} name="Flour" uses={undefined} today="2027-01-01" brand={shows.brand} location={shows.location} drawn={drawn} onOpen={() => undefined} />
      </tbody></table>,
    );
    const shown = view.container.querySelectorAll('th > span.stock-row__meta, th > span.stock-row__order').length;
    expect(shown).toBe(lines);
    expect(metaLines(u, shows)).toBe(lines);
  });
});

it('a bare row’s guess is its height as measured in the web view at the default font scale', () => {
  expect(rowHeight(0, 18)).toBe(67);
});
