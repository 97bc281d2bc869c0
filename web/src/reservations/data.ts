// What the reservation book reads: its settings, the active tables and staff it books, the brand a
// seated order opens under, and a day's (or one customer's) bookings, read again on the events
// that change them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';

import { commands } from '../generated/bindings';
import type { ReservationView } from '../generated/records';
import { onAnyEvent, readSettingOrNull, readSettings } from '../platform/client';
import { readFrameSettings } from '../order/frame-settings';
import { writeSetting, type SettingKey, type SettingValue } from '../platform/settings';
import { staffState } from '../staff/state';
import { loadFloorPlanLenient } from '../tables/floor-plan';
import { useVenueSettings } from '../platform/venue-settings';
import { bookableKinds, dayAfter, localDate, readHours, START_SETTINGS, type BookSettings, type BookTable, type Hours, type Named } from './book';
import { translate } from '../i18n/i18n';

export const KEYS = {
  enabled: 'reservations.enabled',
  kinds: 'reservations.bookableKinds',
  duration: 'reservations.defaultDurationMin',
  slot: 'reservations.slotMin',
  deposits: 'reservations.deposits',
} as const;

/** The switch alone, as the engine reads it. */
export async function readEnabled(): Promise<boolean> {
  return (await readSettingOrNull(KEYS.enabled)) === true;
}

/** The book's settings as the engine reads them, each with its default; a failed read fails. */
export async function readBookSettings(tableService: boolean): Promise<BookSettings> {
  const read = await readSettings([KEYS.kinds, KEYS.duration, KEYS.slot, KEYS.deposits]);
  return {
    kinds: bookableKinds(read[KEYS.kinds], tableService),
    durationMin: read[KEYS.duration] ?? START_SETTINGS.durationMin,
    slotMin: read[KEYS.slot] ?? START_SETTINGS.slotMin,
    deposits: read[KEYS.deposits] === true,
  };
}

export type BookVenue = {
  settings: BookSettings;
  tables: BookTable[];
  /** The tables' floor plan, for the picker. */
  plan: Awaited<ReturnType<typeof loadFloorPlanLenient>> | null;
  staff: Named[];
  customersOn: boolean;
  brand: string;
  hours: Hours[];
};

export const START_VENUE: BookVenue = { settings: START_SETTINGS, tables: [], plan: null, staff: [], customersOn: false, brand: 'corvanto', hours: [] };

export async function readBookVenue(): Promise<BookVenue> {
  const [plan, staff, customers, frame, hours] = await Promise.all([
    loadFloorPlanLenient().catch(() => null),
    commands.getStaff().catch(() => null),
    readSettingOrNull('customers.enabled'),
    readFrameSettings().catch(() => null),
    readSettingOrNull('openingHours'),
  ]);
  const zones = plan?.zones ?? [];
  const zoneName = (id: string) => {
    const zone = zones.find((z) => z.id === id);
    return zone ? zone.name || zone.id : null;
  };
  const tables = (plan?.tables ?? []).filter((t) => t.active).map((t) => ({ id: t.id, name: t.name || t.id, zone: zones.length > 1 ? zoneName(t.zone) : null }));
  return {
    settings: await readBookSettings(plan?.tableService === true).catch(() => START_SETTINGS),
    tables,
    plan,
    staff: staff?.status === 'ok' ? staff.data.filter((s) => s.active).map((s) => ({ id: s.id, name: s.name })) : [],
    customersOn: customers === true,
    brand: frame?.brand ?? 'corvanto',
    hours: readHours(hours),
  };
}

/** The events after which the book is read again. */
export const changesBook = (type: string) => type.startsWith('reservation.') || type === 'order.closed' || type === 'order.voided' || type === 'config.updated';

export type BookScope = { day: string } | { customerId: string };

/**
 * The bookings of the scope, read now, after every event that changes them and whenever `reload`
 * is called; a failed read keeps what was shown. `onRead` runs after each read (the page re-reads
 * its switch there).
 */
export function useBookings(scope: BookScope | null, onRead?: () => void): { listed: ReservationView[] | null; reload: () => Promise<void> } {
  const key = scope === null ? null : 'day' in scope ? `d:${scope.day}` : `c:${scope.customerId}`;
  // The rows are kept with the scope they were read for: another scope shows none from the very
  // render that asks for it, rather than the old rows until an effect clears them, a second
  // render of the whole book that would land as the new answer arrives.
  const [read, setRead] = useState<{ key: string; rows: ReservationView[] } | null>(null);
  const listed = read !== null && read.key === key ? read.rows : null;
  const latest = useRef(0);
  const after = useRef(onRead);
  after.current = onRead;
  const reload = useCallback(async () => {
    if (scope === null || key === null) return;
    const asked = ++latest.current;
    const query = 'day' in scope ? { from: `${scope.day}T00:00`, to: `${dayAfter(scope.day)}T00:00`, customerId: null } : { from: null, to: null, customerId: scope.customerId };
    after.current?.();
    try {
      const result = await commands.reservationsList(query);
      // Drawn in the answer's own task rather than in a task of React's scheduler, which waited
      // behind the web view's next frame.
      if (result.status === 'ok' && asked === latest.current) flushSync(() => setRead({ key, rows: result.data }));
    } catch {
      // The shown list stays.
    }
    // The scope is named by its key.
  }, [key]);
  useEffect(() => {
    void reload();
    return onAnyEvent((event) => {
      if (event === null || changesBook(event.type)) void reload();
    });
  }, [reload]);
  return { listed, reload };
}

function signedIn(): string {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate('corvanto.sign_in_to_change.reservations'));
  return staff.id;
}

/** Writes one of the book's settings, in the type the engine reads it, as the signed-in person. */
export const writeBook = <K extends SettingKey>(key: K, value: SettingValue<K>): Promise<void> => writeSetting(signedIn(), key, value);

/** Today's bookings while the module is on (none while it is off), for the floor's reserved tables. */
export function useTodaysBookings(): ReservationView[] {
  const enabled = useVenueSettings(readEnabled, false);
  const { listed } = useBookings(enabled ? { day: localDate() } : null);
  return enabled ? listed ?? [] : [];
}
