// A long table in a scrolling box of its own that draws only the rows in view: thousands of shelf
// rows or ledger lines laid out at once cost the page a long frame of layout and paint. The
// columns have fixed widths, so a row drawn later lines up with the rows drawn before it, and the
// headings stay in place while the rows scroll under them.
import { elementScroll, useVirtualizer, type Rect, type Virtualizer } from '@tanstack/react-virtual';
import { Fragment, useEffect, useRef, useState, type ReactNode } from 'react';
import { afterPaint } from '../platform/after-paint';
import { laidOutAt } from './rem';

// Each box's height as last laid out, by its kind, the window's size and the font scale: a table
// opened again draws at once the rows its box holds, not a window's worth and then fewer in a
// second render once the box is measured.
const laidOut = new Map<string, number>();

export type TableColumn = { heading: ReactNode; width?: string; numeric?: boolean };

/** What a drawn row puts on its `<tr>`: its place, and the hand-over of the row for measuring. */
export type DrawnRow = { 'data-index': number; ref: (el: HTMLTableRowElement | null) => void };

type Table = Virtualizer<HTMLDivElement, HTMLTableRowElement>;

// The box is read as the frame that draws it has laid it out (its resize observer's first call),
// never in the commit: read there, it lays the whole page out ahead of the frame, for a height the
// table has from its last opening or its guess.
function observeBox(table: Table, took: (rect: Rect) => void): () => void {
  const box = table.scrollElement;
  if (!box) return () => undefined;
  let live = true;
  const take = () => {
    if (live) took({ width: box.clientWidth, height: box.clientHeight });
  };
  if (typeof ResizeObserver !== 'function') {
    afterPaint(take);
    return () => void (live = false);
  }
  const observer = new ResizeObserver(take);
  observer.observe(box);
  return () => {
    live = false;
    observer.disconnect();
  };
}

// The table's first write of its box's place, as it takes the box in its mount's commit, is to the
// top, where a box just put in the page already is: a scroll written (or read) lays the page out at
// once, ahead of the frame, so that one is left out.
const written = new WeakSet<Element>();
const scrollBox: typeof elementScroll<HTMLDivElement> = (offset, options, table) => {
  const box = table.scrollElement;
  if (box && !written.has(box)) {
    written.add(box);
    if (offset === 0 && !options.adjustments) return;
  }
  elementScroll(offset, options, table);
};

export function ScrollingTable<T>({ label, columns, rows, rowKey, estimate, renderRow, className, viewHeight = () => window.innerHeight }: {
  /** Names the box as a region of the page; a box inside a named section needs none. */
  label?: string;
  columns: readonly TableColumn[];
  rows: readonly T[];
  rowKey: (row: T) => string;
  /** A row's height in pixels as drawn, until it has been painted and measured. */
  estimate: (row: T) => number;
  renderRow: (row: T, drawn: DrawnRow) => ReactNode;
  className?: string;
  /** How tall the box grows, in pixels, until it is measured: the window's height unless its style caps it lower. */
  viewHeight?: () => number;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const sized = `${className ?? ''} ${laidOutAt()}`;
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: (i) => estimate(rows[i]!),
    getItemKey: (i) => rowKey(rows[i]!),
    overscan: 8,
    // Until the box is measured, as tall as it grows: the render that brings the rows draws a
    // screenful of them, not an empty table filled by a second render.
    initialRect: { width: 0, height: laidOut.get(sized) ?? viewHeight() },
    observeElementRect: observeBox,
    scrollToFn: scrollBox,
  });
  const height = virtualizer.scrollRect?.height;
  useEffect(() => {
    if (height) laidOut.set(sized, height);
  }, [sized, height]);

  // Rows are measured once their frame has painted, from its layout, not in the commit, which
  // would lay the page out ahead of that frame; until then each stands at its guess. A row's
  // later changes of height reach the table through the observer measuring sets on it.
  const handed = useRef(new Set<HTMLTableRowElement>());
  const [hand] = useState(() => (el: HTMLTableRowElement | null) => {
    if (el) handed.current.add(el);
  });
  const measuring = useRef<{ due: boolean; gone: boolean }>({ due: false, gone: false });
  useEffect(() => {
    const state = measuring.current;
    state.gone = false;
    if (state.due) return;
    state.due = true;
    afterPaint(() => {
      state.due = false;
      if (state.gone) return;
      const rows = [...handed.current];
      handed.current.clear();
      // Rows drawn no more are let go of.
      virtualizer.measureElement(null);
      for (const el of rows) if (el.isConnected) virtualizer.measureElement(el);
    });
  });
  useEffect(() => () => void (measuring.current.gone = true), []);

  const drawn = virtualizer.getVirtualItems();
  // Spacer rows stand for the rows not drawn, so that the scroll bar spans the whole table.
  const before = drawn.length > 0 ? drawn[0]!.start : 0;
  const after = drawn.length > 0 ? virtualizer.getTotalSize() - drawn[drawn.length - 1]!.end : 0;
  return (
    <div ref={scroller} className={className ? `stock-scroller ${className}` : 'stock-scroller'} role={label ? 'region' : undefined} aria-label={label} tabIndex={0}>
      <table className="stock-table stock-table--fixed">
        <colgroup>{columns.map((c, i) => <col key={i} style={c.width ? { width: c.width } : undefined} />)}</colgroup>
        <thead>
          <tr>{columns.map((c, i) => <th key={i} scope="col" className={c.numeric ? 'num' : undefined}>{c.heading}</th>)}</tr>
        </thead>
        <tbody>
          {before > 0 ? <tr aria-hidden="true" className="stock-table__spacer" style={{ height: before }} /> : null}
          {drawn.map((v) => <Fragment key={v.key}>{renderRow(rows[v.index]!, { 'data-index': v.index, ref: hand })}</Fragment>)}
          {after > 0 ? <tr aria-hidden="true" className="stock-table__spacer" style={{ height: after }} /> : null}
        </tbody>
      </table>
    </div>
  );
}
