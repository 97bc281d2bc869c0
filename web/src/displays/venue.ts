// What every guest-facing view reads besides its settings: the venue's name and whether the
// product's signature line is shown; both follow configuration changes.
import { useEffect } from 'react';

import { commands } from '../generated/bindings';
import type { OrderView } from '../generated/records';
import { useVenueSettings } from '../platform/venue-settings';
import { applyThemeMode } from '../skin/theme';
import type { ThemeChoice } from './settings';
import { onAnyEvent, readSettings } from '../platform/client';

export type VenueFace = { venueName: string; signature: boolean };

const readVenueFace = async (): Promise<VenueFace> => {
  const read = await readSettings(['venue.name', 'appearance.signature']).catch(() => ({ 'venue.name': null, 'appearance.signature': null }));
  return { venueName: read['venue.name'] ?? '', signature: read['appearance.signature'] !== 'off' };
};

export function useVenueFace(): VenueFace {
  return useVenueSettings(readVenueFace, { venueName: '', signature: true });
}

/**
 * Calls `fetch` at once and on every event of this order, and on a null event (events were lost);
 * with `unowned`, also on every event that names no order. Nothing while there is no order.
 */
export function useOrderEvents(orderId: string | null, fetch: (orderId: string) => void, unowned = false): void {
  useEffect(() => {
    if (orderId === null) return;
    fetch(orderId);
    return onAnyEvent((event) => {
      const about = event?.orderId;
      if (event === null || about === orderId || (unowned && (about === undefined || about === null))) fetch(orderId);
    });
  }, [orderId, fetch, unowned]);
}

/** The order as `get_order` answers it; a failed read is logged and changes nothing. */
export async function readOrder(orderId: string, what: string): Promise<OrderView | null | undefined> {
  const result = await commands.getOrder({ orderId });
  if (result.status === 'ok') return result.data ?? null;
  console.error(`${what}: order fetch failed`, result.error);
  return undefined;
}

/** A light or dark setting paints the window so; "system" leaves the device's own theme. */
export function useDisplayTheme(theme: ThemeChoice): void {
  useEffect(() => {
    if (theme !== 'system') applyThemeMode(theme);
  }, [theme]);
}
