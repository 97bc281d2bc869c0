import { describe, expect, it } from 'vitest';

import type { Station as StoredStation } from '../generated/records';
import { stationsOf } from './stations';

const station = (s: Pick<StoredStation, 'id'> & Partial<StoredStation>): StoredStation =>
  ({ name: null, description: null, output: null, printerId: null, itemLabels: null, ...s });

describe('the kitchen\'s stations', () => {
  it.each<[string, StoredStation[] | null, boolean]>([
    ['none stored', null, true],
    ['an empty list', [], true],
    ['only printing stations', [station({ id: 'a', output: 'printer' }), station({ id: 'b', output: 'printer' })], false],
    ['a printer and one without an output', [station({ id: 'a', output: 'printer' }), station({ id: 'b' })], true],
    ['a printer id and no output, which prints and shows', [station({ id: 'a', printerId: 'p1' })], true],
  ])('%s: shown on a screen %s', (_, stored, screens) => {
    expect(stationsOf(stored).screens).toBe(screens);
  });

  it('names a station by its id when its name is blank', () => {
    expect(stationsOf([station({ id: 'grill', name: ' Grill ' }), station({ id: 'bar', name: '  ' }), station({ id: 'k' })]).stations)
      .toEqual([{ id: 'grill', name: 'Grill' }, { id: 'bar', name: 'bar' }, { id: 'k', name: 'k' }]);
  });
});
