// The public pickup board: numbered take-away orders under "Preparing" and "Ready for pickup",
// each column fitting its numbers to the room it has, so that no column ever scrolls.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { reportFailedResult } from '../logger';
import { PickupColumns } from '../guest-screens/PickupColumns';
import { pickupEntries, type PickupEntry } from '../guest-screens/pickup';
import type { PickupBoardConfig } from './settings';
import './displays.css';
import { onAnyEvent } from '../platform/client';

export const PICKUP_RELOAD_MS = 60_000;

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
      <PickupColumns entries={entries} />
    </div>
  );
}
