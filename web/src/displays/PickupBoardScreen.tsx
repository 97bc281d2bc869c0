// The public pickup board: numbered take-away orders under "Preparing" and "Ready for pickup",
// each column fitting its numbers to the room it has, so that no column ever scrolls.
import { useEffect, useRef, useState, type RefObject } from 'react';

import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { reportFailedResult } from '../logger';
import { pickupEntries, pickupLayout, pickupTiles, type PickupEntry, type PickupState } from './pickup';
import type { PickupBoardConfig } from './settings';
import './displays.css';
import { onAnyEvent } from '../platform/client';

export const PICKUP_RELOAD_MS = 60_000;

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

export function PickupBoardScreen({ config }: { config: PickupBoardConfig }) {
  const { t } = useT();
  const [entries, setEntries] = useState<PickupEntry[]>([]);
  const [failed, setFailed] = useState(false);
  const expiry = config.readyExpiryMinutes;

  useEffect(() => {
    let live = true;
    const load = async () => {
      const [tickets, orders] = await Promise.all([commands.getKdsTickets({ station: null, includeServed: false }), commands.listOrders({ businessDate: null, openOnly: false })]);
      if (!live) return;
      if (reportFailedResult('pickup board', [tickets, orders]) !== null || tickets.status !== 'ok' || orders.status !== 'ok') {
        setFailed(true);
        return;
      }
      setFailed(false);
      setEntries(pickupEntries(tickets.data, orders.data, Date.now(), expiry));
    };
    // Deferred until the board is in place, so its columns are measured first.
    const first = setTimeout(() => void load(), 0);
    const timer = setInterval(() => void load(), PICKUP_RELOAD_MS);
    const stop = onAnyEvent(() => void load());
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(timer);
      stop();
    };
  }, [expiry]);

  return (
    <div className="pickup">
      {failed ? (
        <div className="pickup__failed" role="alert">
          {t('corvanto.kds.load_failed')}
        </div>
      ) : null}
      <div className="pickup__columns">
        <Column state="preparing" entries={entries.filter((e) => e.state === 'preparing')} />
        <Column state="ready" entries={entries.filter((e) => e.state === 'ready')} />
      </div>
    </div>
  );
}
