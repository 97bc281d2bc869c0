// The reads behind the rail, each kept current by the events that change it. A failed read keeps
// what was shown, except the open-orders count, whose badge a failure hides.
import { useCallback, useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { OrderListRow } from '../generated/records';
import { member } from '../platform/guards';
import { useVenueSettings } from '../platform/venue-settings';
import { offeredTypes } from '../order/frame-settings';
import { loadFloorPlanLenient, tableServiceUsable } from '../tables/floor-plan';
import { registerState, takesPayments, type RegisterState } from './rail';
import { afterPaint } from '../platform/after-paint';
import { onAnyEvent, readSetting, readSettingOrNull } from '../platform/client';

/**
 * Runs `read` now, on every event `wanted` picks (a lost-events null included) and every `everyMs`.
 * Reads never overlap: asks while one is on its way fold into one more after it, so the last answer
 * shown is of a read begun after the last event, never an older one landing late. With `afterPaint`
 * each read starts after the frame that draws the event's own change (a payment's "Paid").
 */
function useFollowedRead(
  read: () => Promise<unknown> | void,
  wanted: (type: string) => boolean,
  { everyMs, afterPaint: later = false }: { everyMs?: number; afterPaint?: boolean } = {},
): void {
  useEffect(() => {
    const ask = followedReads(read, later);
    ask();
    const stop = onAnyEvent((event) => {
      if (event === null || wanted(event.type)) ask();
    });
    const timer = everyMs ? window.setInterval(ask, everyMs) : undefined;
    return () => {
      stop();
      if (timer !== undefined) window.clearInterval(timer);
    };
    // Readers and filters are module-level or stable callbacks.
  }, [read]);
}

/** Asks for `read` (after the next paint, with `later`); asks while it is asked or on its way fold into one more read after it. */
function followedReads(read: () => Promise<unknown> | void, later: boolean): () => void {
  let asked = false;
  let flying = false;
  let again = false;
  const once = () => {
    asked = false;
    if (flying) {
      again = true;
      return;
    }
    flying = true;
    void Promise.resolve(read()).finally(() => {
      flying = false;
      if (again) {
        again = false;
        once();
      }
    });
  };
  return () => {
    if (!later) return once();
    if (asked) return;
    asked = true;
    afterPaint(once);
  };
}

async function readTableService(): Promise<boolean> {
  const [plan, types] = await Promise.all([loadFloorPlanLenient(), readSetting('service.manualOrderTypes').catch(() => null)]);
  return tableServiceUsable(plan, offeredTypes(types));
}

export const useTableService = () => useVenueSettings(readTableService, false);

// The engine's clock answers its default hour for a missing or unusable text.
const readRollover = async (): Promise<number> => (await readSettingOrNull('businessDate.rolloverHour')) ?? 6;
export const useRolloverHour = () => useVenueSettings(readRollover, 6);

export function useTakesPayments(role: string): boolean {
  const [payments, setPayments] = useState<{ options: string[] } | null>(null);
  const read = useCallback(() => {
    if (role === 'master') return;
    return commands.thisDevicePayments().then((result) => result.status === 'ok' && setPayments(result.data), () => undefined);
  }, [role]);
  useFollowedRead(read, (type) => type === 'device.payments_set');
  return takesPayments(role, payments);
}

export type RegisterFacts = { state: RegisterState | null; businessDate: string | null };

/** The register's state and the business date, at once, every minute and after "register." events. */
export function useRegisterState(): RegisterFacts {
  const [facts, setFacts] = useState<RegisterFacts>({ state: null, businessDate: null });
  const read = useCallback(() => {
    return Promise.all([commands.getRegister(), commands.getBusinessDate()]).then(
      ([register, day]) => {
        const businessDate = day.status === 'ok' ? day.data : null;
        setFacts((last) => ({
          businessDate: businessDate ?? last.businessDate,
          state: register.status === 'ok' ? registerState(register.data, businessDate ?? last.businessDate) : last.state,
        }));
      },
      () => undefined,
    );
  }, []);
  useFollowedRead(read, (type) => type.startsWith('register.'), { everyMs: 60_000 });
  return facts;
}

/**
 * The business day's open orders, or null while they could not be read. An event's read starts
 * after the frame that draws the event's own change (a payment's "Paid"), and reads never overlap:
 * events while one is on its way ask for one more after it, so the last answer shown is of a read
 * begun after the last event.
 */
export function useOpenOrders(): OrderListRow[] | null {
  const [rows, setRows] = useState<OrderListRow[] | null>(null);
  const read = useCallback(
    () =>
      commands.listOrders({ businessDate: null, openOnly: true }).then(
        (result) => setRows(result.status === 'ok' ? result.data.filter((row) => row.status === 'open') : null),
        () => setRows(null),
      ),
    [],
  );
  useFollowedRead(read, (type) => type.startsWith('order.') || type.startsWith('external_order.'), { afterPaint: true });
  return rows;
}

export type OpenShift = { shiftId: string; clockedInAt: string };

/** The person's open shift while the time clock is on (null: on, none open); undefined while off. */
export function useTimeClock(staffId: string | null, training: boolean): OpenShift | null | undefined {
  const [shift, setShift] = useState<OpenShift | null | undefined>(undefined);
  const read = useCallback(() => {
    if (!staffId || training) {
      setShift(undefined);
      return;
    }
    return (async () => {
      const enabled = (await readSettingOrNull('timeclock.enabled')) === true;
      if (!enabled) {
        setShift(undefined);
        return;
      }
      const open = await commands.openShifts().catch(() => null);
      if (!open || open.status !== 'ok') return;
      const rows: unknown[] = Array.isArray(open.data) ? open.data : [];
      const mine = rows.find((row) => member(row, 'staffId') === staffId && member(row, 'clockedOutAt') == null);
      const [shiftId, clockedInAt] = [member(mine, 'shiftId'), member(mine, 'clockedInAt')];
      setShift(typeof shiftId === 'string' && typeof clockedInAt === 'string' ? { shiftId, clockedInAt } : null);
    })();
  }, [staffId, training]);
  useFollowedRead(read, (type) => type.startsWith('timeclock.') || type === 'config.updated');
  return shift;
}

/** The label of each role, by its name. */
export function useRoleLabels(): Map<string, string> {
  const [labels, setLabels] = useState<Map<string, string>>(new Map());
  const read = useCallback(() => {
    return commands.getRoles().then((result) => {
      if (result.status === 'ok') setLabels(new Map(result.data.map((role) => [role.role, role.label ?? role.role])));
    }, () => undefined);
  }, []);
  useFollowedRead(read, (type) => type === 'config.updated' || type === 'staff.updated');
  return labels;
}
