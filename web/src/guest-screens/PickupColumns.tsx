// The pickup board's two columns, "Preparing" and "Ready for pickup", each fitting its numbers to
// the room it has so that no column ever scrolls.
import { useEffect, useRef, useState, type RefObject } from 'react';

import { useT } from '../i18n/react';
import { pickupLayout, pickupTiles, type PickupEntry, type PickupState } from './pickup';
import './guest-screens.css';

function rootScale(): number {
  const size = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(size) && size > 0 ? size / 18 : 1;
}

function useMeasured(): [RefObject<HTMLDivElement>, { width: number; height: number }] {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, size];
}

function Column({ state, entries }: { state: PickupState; entries: PickupEntry[] }) {
  const { t } = useT();
  const [area, size] = useMeasured();
  const layout = pickupLayout(entries.length, size.width, size.height, rootScale());
  const tiles = size.width > 0 ? pickupTiles(entries, layout.shown, state) : [];
  const heading = t(state === 'ready' ? 'corvanto.display.ready' : 'corvanto.display.preparing');
  return (
    <section className={`pickup__column pickup__column--${state}`} role="region" aria-label={heading}>
      <h2 className="pickup__heading" style={{ fontSize: `min(1.875rem, ${0.07 * size.width}px)` }}>
        {heading}
      </h2>
      <div className="pickup__area" ref={area}>
        <ul
          className="pickup__grid"
          style={{ gridTemplateColumns: `repeat(${layout.cols}, minmax(0, 1fr))`, gap: layout.gapPx, padding: layout.gapPx }}
        >
          {tiles.map((tile) => (
            <li
              key={tile.kind === 'more' ? 'more' : tile.entry.orderId}
              className={`pickup__tile${tile.kind === 'more' ? ' pickup__tile--more' : ''}`}
              style={{ fontSize: layout.fontPx, height: Math.round(layout.fontPx / 0.55) }}
            >
              {tile.kind === 'more' ? `+${tile.count}` : tile.entry.orderNumber}
            </li>
          ))}
        </ul>
      </div>
    </section>
  );
}

/** The board's two columns, also drawn by the displays tab's preview. */
export function PickupColumns({ entries }: { entries: PickupEntry[] }) {
  return (
    <div className="pickup__columns">
      <Column state="preparing" entries={entries.filter((e) => e.state === 'preparing')} />
      <Column state="ready" entries={entries.filter((e) => e.state === 'ready')} />
    </div>
  );
}
