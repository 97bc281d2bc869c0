import { afterEach, expect, it } from 'vitest';

import { giveScrollingBoxes } from '../testing/boxes';
import { mount, type Mounted } from '../testing/dom';
import { ScrollingTable } from './ScrollingTable';

// A box of 300 px in a window of 768 (jsdom's): the first opening guesses the window's height.
giveScrollingBoxes('stock-scroller', 300, 'row', 40);
let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const rows = Array.from({ length: 200 }, (_, i) => `r${i}`);

/** The rows the table's first render draws, and the rows left drawn once it has settled. */
async function open(): Promise<{ firstRender: number; drawn: number }> {
  const rendered: string[] = [];
  view = await mount(
    <ScrollingTable className="reopened" columns={[{ heading: 'Name' }]} rows={rows} rowKey={(r) => r} estimate={() => 40}
      renderRow={(r, drawn) => {
        rendered.push(r);
        return <tr {...drawn} className="row"><td>{r}</td></tr>;
      }} />,
  );
  const drawn = view.container.querySelectorAll('tr.row').length;
  await view.unmount();
  view = undefined;
  // A render starts again at the first row.
  const again = rendered.indexOf('r0', 1);
  return { firstRender: again < 0 ? rendered.length : again, drawn };
}

it('draws a table opened again at the rows its box held the last time, not a window’s worth', async () => {
  const first = await open();
  expect(first.drawn).toBe(Math.ceil(300 / 40) + 8);
  expect(first.firstRender).toBeGreaterThan(first.drawn);
  expect(await open()).toEqual({ firstRender: first.drawn, drawn: first.drawn });
});
