import { afterEach, expect, it } from 'vitest';

import { giveScrollingBoxes } from '../testing/boxes';
import { mount, settleUntil, type Mounted } from '../testing/dom';
import { ScrollingTable } from './ScrollingTable';

// A box of 300 px in a window of 768 (jsdom's): the first opening guesses the window's height.
giveScrollingBoxes('stock-scroller', 300, 'row', 40);
let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const rows = Array.from({ length: 200 }, (_, i) => `r${i}`);
const inBox = Math.ceil(300 / 40) + 8;

// Every read of a laid-out size or place, from the box or a row, and every scroll written: in the
// commit, each one lays the page out ahead of the frame.
function countLayoutReads(): { reads: number; stop: () => void } {
  const counter = { reads: 0, stop: () => undefined as void };
  const restore: (() => void)[] = [];
  for (const name of ['clientHeight', 'clientWidth', 'offsetHeight', 'offsetWidth', 'scrollTop', 'scrollTo', 'getBoundingClientRect'] as const) {
    const own = Object.getOwnPropertyDescriptor(HTMLElement.prototype, name);
    const found = own ?? Object.getOwnPropertyDescriptor(Element.prototype, name);
    const counted = found?.get
      ? { get(this: HTMLElement) { counter.reads += 1; return found.get!.call(this); }, set: found.set }
      : { value(this: HTMLElement, ...args: unknown[]) { counter.reads += 1; return (found?.value as (...a: unknown[]) => unknown)?.apply(this, args); } };
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, ...counted });
    restore.push(() => (own ? Object.defineProperty(HTMLElement.prototype, name, own) : Reflect.deleteProperty(HTMLElement.prototype, name)));
  }
  counter.stop = () => restore.forEach((undo) => undo());
  return counter;
}

/** The rows the table's first render draws, the layout read while it is put in place, and the
 * rows left drawn once its frame has painted and it has been measured. */
async function open(): Promise<{ firstRender: number; readsInCommit: number; drawn: number }> {
  const rendered: string[] = [];
  const layout = countLayoutReads();
  try {
    view = await mount(
      <ScrollingTable className="reopened" columns={[{ heading: 'Name' }]} rows={rows} rowKey={(r) => r} estimate={() => 40}
        renderRow={(r, drawn) => {
          rendered.push(r);
          return <tr {...drawn} className="row"><td>{r}</td></tr>;
        }} />,
    );
  } finally {
    layout.stop();
  }
  const readsInCommit = layout.reads;
  const drawnNow = () => view!.container.querySelectorAll('tr.row').length;
  await settleUntil(() => drawnNow() === inBox, 'the box measured after the paint');
  const drawn = drawnNow();
  await view.unmount();
  view = undefined;
  // A render starts again at the first row.
  const again = rendered.indexOf('r0', 1);
  return { firstRender: again < 0 ? rendered.length : again, readsInCommit, drawn };
}

it('lays nothing out in the commit, and draws a table opened again at the rows its box held the last time', async () => {
  const first = await open();
  // A window's worth at first, trimmed to the box once it is measured after the paint.
  expect(first).toEqual({ firstRender: Math.ceil(768 / 40) + 8, readsInCommit: 0, drawn: inBox });
  expect(await open()).toEqual({ firstRender: inBox, readsInCommit: 0, drawn: inBox });
});
