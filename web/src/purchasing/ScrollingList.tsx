// A long list in a scrolling box of its own that draws only the rows in view: a book of thousands
// of orders drawn whole cost the page a quarter of a second before its first paint. Rows are
// placed by the measured heights above them, so a row drawn later lands where it belongs.
import { useVirtualizer } from '@tanstack/react-virtual';
import { type ReactNode, useEffect, useRef } from 'react';

const GAP = 8;
// Rows drawn beyond the box's edges, ready before a scroll brings them in. Until the box is first
// scrolled a couple will do: the first draw, which the page's first paint waits for, is then the
// rows in view and not twice as many.
const FIRST_OVERSCAN = 2;
const SCROLLING_OVERSCAN = 8;
/** The share of the window a box grows to: `.purchasing-scroller`'s max-height. */
const BOX_SHARE = 0.4;

// The height most of a list's rows measured when last drawn, by the list, the window's size and
// the font scale: a row's text wraps by its box's width, so at 1024 px an order row is 68 px, not
// the one line's 48, and a first draw at the guess was measured, moved and drawn a second time
// before its first paint. Drawn again at the height it will measure, it is drawn once.
const measured = new Map<string, number>();

// The font scale as the device set it on the root (a read of its own style, not a computed one,
// which would have the web view work out the page's style in the middle of a render).
const sizedKey = (className: string) => `${className} ${window.innerWidth}x${window.innerHeight} ${document.documentElement.style.getPropertyValue('--font-scale')}`;

/** The height most of `sizes` share (the first such, on a tie). */
export function typicalSize(sizes: readonly number[]): number | null {
  const counts = new Map<number, number>();
  let best: number | null = null;
  for (const size of sizes) {
    const n = (counts.get(size) ?? 0) + 1;
    counts.set(size, n);
    if (best === null || n > counts.get(best)!) best = size;
  }
  return best;
}

export function ScrollingList<T>({ rows, rowKey, rowLabel, estimate, renderRow, className }: {
  rows: readonly T[];
  rowKey: (row: T) => string;
  /** Names each row's list item. */
  rowLabel?: (row: T) => string;
  /** A row's expected height in pixels, until it is drawn and measured. */
  estimate: number;
  renderRow: (row: T) => ReactNode;
  className: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const scrolled = useRef(false);
  const guess = measured.get(sizedKey(className)) ?? estimate;
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => box.current,
    estimateSize: () => guess,
    getItemKey: (i) => rowKey(rows[i]!),
    gap: GAP,
    overscan: scrolled.current ? SCROLLING_OVERSCAN : FIRST_OVERSCAN,
    onChange: (instance) => {
      // Moved off its top: the box's own write of its first offset is no scroll.
      if (instance.isScrolling && (instance.scrollOffset ?? 0) !== 0) scrolled.current = true;
    },
    // Until the box is measured, as tall as it grows (its style's 40vh): its first paint draws
    // the rows it shows rather than nothing, and not a window's worth that its measuring then
    // takes away in a second render.
    initialRect: { width: 0, height: Math.ceil(window.innerHeight * BOX_SHARE) },
  });
  const items = virtualizer.getVirtualItems();
  const typical = typicalSize(items.map((v) => v.size));
  useEffect(() => {
    if (typical !== null) measured.set(sizedKey(className), typical);
  }, [typical, className]);
  return (
    <div ref={box} className="purchasing-scroller">
      <ul className={`${className} purchasing-scroller__list`} style={{ height: virtualizer.getTotalSize() }}>
        {items.map((v) => (
          <li key={v.key} data-index={v.index} ref={virtualizer.measureElement} className="purchasing-scroller__row" aria-label={rowLabel?.(rows[v.index]!)} style={{ transform: `translateY(${v.start}px)` }}>
            {renderRow(rows[v.index]!)}
          </li>
        ))}
      </ul>
    </div>
  );
}
