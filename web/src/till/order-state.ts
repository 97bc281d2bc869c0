// The till's memory of the order it shows: the last record read, the quantities shown before the
// master confirmed them, an offline order when one is shown, and the operations every piece of
// the till submits through.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';

import { commands } from '../generated/bindings';
import type { Event, OfflineOrderView, OrderView, SubmitOutcome } from '../generated/records';
import { translate } from '../i18n/i18n';
import { logger } from '../logger';
import { useOfflineOrders } from '../offline/useOfflineOrders';
import { useVenueSettingsRead } from '../platform/venue-settings';
import { useBusyRunner } from '../ui/busy';
import type { TillContextValue } from '../order/context';
import { addingCourse as courseToAdd, courseCount, coursingActive, pickOf, type CoursePick } from '../order/courses';
import { currentOrderStore, useCurrentOrder } from '../platform/current-order';
import { CHANNEL_OF, DEFAULT_FRAME_SETTINGS, readFrameSettings } from '../order/frame-settings';
import { useOfflineOrderFollow } from './offline-follow';
import { useCommandSubmit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import { openedBy, type AfterOpen, type OpenPayload } from '../order/open';
import { onAnyEvent } from '../platform/client';

export function placeholderView(localOrderId: string, payload: OpenPayload): OfflineOrderView {
  return {
    localOrderId,
    tableId: payload.tableId ?? null,
    tabName: payload.tabName ?? null,
    items: [],
    sentToKitchen: false,
    status: 'pending',
    errors: [],
    refusals: [],
    charges: [],
    priceListId: null,
    guestCount: null,
    orderId: null,
  };
}

/** The id of the order an "order.open" answer opened, its local id when queued, or nothing. */
const eventOrderId = (event: Event | null) => (typeof event?.orderId === 'string' ? event.orderId : null);

// The record last shown outlives the till, so that coming back to it (from the settings page, say)
// draws the order, and the catalog beside it, at once; it is read again on mount as ever.
let shownRecord: OrderView | null = null;

export function useOrderState(deviceId: string | null) {
  const { orderId } = useCurrentOrder();
  const [record, setRecordState] = useState<OrderView | null>(() => (shownRecord && shownRecord.id === orderId ? shownRecord : null));
  const setRecord = useCallback((next: OrderView | null) => {
    shownRecord = next;
    setRecordState(next);
  }, []);
  // The shown quantities live in a ref as well, so that a second tap in the same frame steps from
  // the first tap's quantity rather than from the one last drawn.
  const [qtyOverride, setOverrideState] = useState<ReadonlyMap<string, number>>(new Map());
  const overrides = useRef<ReadonlyMap<string, number>>(qtyOverride);
  const setQtyOverride = useCallback((change: (shown: ReadonlyMap<string, number>) => ReadonlyMap<string, number>) => {
    overrides.current = change(overrides.current);
    setOverrideState(overrides.current);
  }, []);
  const [offlineOrder, setOfflineOrder] = useState<OfflineOrderView | null>(null);
  const offline = useOfflineOrders();
  const { refresh: readOffline, dismiss: discardOffline } = offline;
  // The venue settings, on mount and after every configuration change. Until the first read ends an
  // order is not opened: the defaults would ask what the venue never asks, or name another brand.
  const [settings, settingsRead] = useVenueSettingsRead(readFrameSettings, DEFAULT_FRAME_SETTINGS);
  const [brandPick, setBrand] = useState<string | null>(null);
  const [registerOpen, setRegisterOpen] = useState<boolean | null>(null);
  const [adding, setAdding] = useState<{ id: number; name: string }[]>([]);
  // The course pick is remembered with its order.
  const [coursePick, setCoursePick] = useState<{ orderId: string; pick: CoursePick } | null>(null);
  const { busy, run } = useBusyRunner();
  // Lines with a quantity step still to reach the master keep their shown quantity across re-reads.
  const steps = useRef(new Map<string, { inFlight: boolean; next: number | null }>());
  const offlineRef = useRef(offlineOrder);
  offlineRef.current = offlineOrder;

  const order = record && record.id === orderId ? record : null;
  const orderKey = order?.id ?? offlineOrder?.localOrderId ?? null;
  const keyRef = useRef(orderKey);
  keyRef.current = orderKey;

  const showRecord = useCallback((next: OrderView | null) => {
    setRecord(next);
    setQtyOverride((kept) => new Map([...kept].filter(([line]) => steps.current.has(line))));
  }, [setQtyOverride, setRecord]);

  // The reads of the shown order. Each remembers how many of its events had been heard when it
  // started, so that a command's own re-read can wait for a read its events already started
  // instead of sending a second one for the same record.
  const heard = useRef({ count: 0, at: new Map<string, number>() });
  type Flight = { id: string; from: number; done: Promise<boolean>; shown: boolean | null };
  const lastRead = useRef<Flight | null>(null);
  const readOrder = useCallback(
    (wanted: string) => {
      const flight: Flight = {
        id: wanted,
        from: heard.current.count,
        shown: null,
        done: Promise.resolve(false),
      };
      flight.done = (async () => {
        const read = await commands.getOrder({ orderId: wanted }).catch(() => null);
        flight.shown = false;
        if (!read || read.status !== 'ok' || currentOrderStore.get().orderId !== wanted) return false;
        if (read.data === null) {
          currentOrderStore.setOrderId(null);
          showRecord(null);
        } else {
          showRecord(read.data);
        }
        flight.shown = true;
        return true;
      })();
      lastRead.current = flight;
      return flight.done;
    },
    [showRecord],
  );
  const refreshOrder = useCallback(
    async (id?: string) => {
      const wanted = id ?? currentOrderStore.get().orderId;
      if (wanted) await readOrder(wanted);
    },
    [readOrder],
  );

  /**
   * A read of the shown order that began after one of a command's `events` was heard, if there is
   * one: a command's events are stored together, so hearing one means all of them can be read.
   */
  const readAfter = useCallback((events: readonly Event[]) => {
    const flight = lastRead.current;
    if (!flight || flight.id !== currentOrderStore.get().orderId) return null;
    const seen = events.some((event) => {
      const at = heard.current.at.get(event.eventId);
      return at !== undefined && at <= flight.from;
    });
    return seen ? flight : null;
  }, []);

  // The answer's quantity changes, drawn on the shown lines at once while the read of the whole
  // record (totals and all) is on its way.
  const showAnswered = useCallback(
    (events: readonly Event[]) => {
      const shown = shownRecord;
      if (!shown || shown.id !== currentOrderStore.get().orderId) return;
      let items = shown.items;
      for (const event of events) {
        if (event.type !== 'item.qty_changed' || event.orderId !== shown.id) continue;
        const { orderItemId, qty, qtyMilli, lineTotalMinor } = event.payload;
        // Counted lines only: a measured line's amount is drawn from the read.
        if (qtyMilli != null) continue;
        items = items.map((line) => (line.id === orderItemId && line.measure === null ? { ...line, qty, lineTotalMinor } : line));
      }
      // Drawn in the answer's own turn: left to the scheduler it waits behind the replies to the
      // reads its events started, which is what it is meant to come before.
      if (items !== shown.items) flushSync(() => setRecord({ ...shown, items }));
    },
    [setRecord],
  );

  const refreshOffline = useCallback(async (localOrderId: string) => {
    const rows = await readOffline();
    if (!rows) return;
    const row = rows.find((r) => r.localOrderId === localOrderId);
    if (row && offlineRef.current?.localOrderId === localOrderId) setOfflineOrder(row);
  }, [readOffline]);

  const afterSuccess = useCallback(
    async (outcome: SubmitOutcome) => {
      const local = outcome.bufferedLocalOrderId;
      if (local) {
        showToast({ id: `offline-queued:${local}`, tone: 'info', title: translate('corvanto.order.offline_queued_toast'), detail: null });
        await refreshOffline(local);
        return;
      }
      // The answer carries the shown order as stored after its events: drawn in the answer's own
      // turn, with nothing more to read.
      const carried = outcome.order;
      if (carried && carried.id === currentOrderStore.get().orderId) {
        flushSync(() => showRecord(carried));
        return;
      }
      // Its events, heard before the answer, have started a read already: that one is awaited.
      const started = readAfter(outcome.events);
      if (started?.shown === true) return;
      showAnswered(outcome.events);
      if (started && (await started.done)) return;
      await refreshOrder();
    },
    [refreshOffline, refreshOrder, readAfter, showAnswered, showRecord],
  );
  // While a command of this till is on its way, the shown order's events wait for its answer
  // rather than each starting a read: an answer that carries the order makes its own events'
  // reads needless. Any other event heard meanwhile (another till's, or this one's when the
  // answer carries nothing) is read once the last answer is in. Quantity steps ask for it too:
  // a read started on their events would land after the answer and hold back its frame.
  // The shell can hand a command's events over after its answer as well: those the answer's order
  // already holds are remembered (the latest few), so that hearing them late reads nothing.
  const waiting = useRef({ sending: 0, events: new Set<string>(), carried: new Set<string>() });
  const orderAnswers = useMemo(() => ({
    wanted: () => true,
    sent: () => {
      waiting.current.sending += 1;
    },
    answered: (outcome: SubmitOutcome | null) => {
      const mine = waiting.current;
      mine.sending -= 1;
      if (outcome?.order) {
        for (const event of outcome.events) if (!mine.events.delete(event.eventId)) mine.carried.add(event.eventId);
        for (const old of mine.carried) {
          if (mine.carried.size <= 64) break;
          mine.carried.delete(old);
        }
      }
      if (mine.sending > 0 || mine.events.size === 0) return;
      mine.events.clear();
      void refreshOrder();
    },
  }), [refreshOrder]);
  const { submit, approvalUi } = useCommandSubmit(deviceId, afterSuccess, orderAnswers);

  // 1. A new current order is read on the next microtask; none clears the screen.
  useEffect(() => {
    if (orderId === null) {
      setRecord(null);
      return;
    }
    queueMicrotask(() => void refreshOrder(orderId));
  }, [orderId, refreshOrder, setRecord]);

  // 2. Events of the shown order, or of no order (lost events among them), re-read it; the
  // register follows its own events and lost ones. (The offline rows are read again by their
  // list on every event and when the link comes back.)
  useEffect(() => {
    const readRegister = () =>
      commands.getRegister().then(
        (read) => read.status === 'ok' && setRegisterOpen(read.data !== null),
        () => undefined,
      );
    void readRegister();
    const stopEvents = onAnyEvent((event) => {
      const shown = currentOrderStore.get().orderId;
      const about = eventOrderId(event);
      if (shown && (about === null || about === shown)) {
        const mark = heard.current;
        mark.count += 1;
        if (event) {
          mark.at.set(event.eventId, mark.count);
          // Only the latest few matter: a command's events arrive just before its answer.
          for (const old of mark.at.keys()) {
            if (mark.at.size <= 64) break;
            mark.at.delete(old);
          }
        }
        if (event && waiting.current.carried.delete(event.eventId)) {
          // Heard after the answer that carried the order as stored after it.
        } else if (event && waiting.current.sending > 0) waiting.current.events.add(event.eventId);
        else void refreshOrder(shown);
      }
      // After lost events the register may have opened or closed unseen.
      if (event === null || event.type.startsWith('register.')) void readRegister();
    });
    return stopEvents;
  }, [refreshOrder]);

  // 3. Hand-offs: an offline order another screen asks for.
  const { queuedOnOpen } = useCurrentOrder();
  useEffect(() => {
    if (!queuedOnOpen) return;
    currentOrderStore.setQueuedOnOpen(null);
    void readOffline().then((rows) => {
      const row = rows?.find((r) => r.localOrderId === queuedOnOpen);
      if (!row || (row.status !== 'pending' && row.status !== 'rejected')) return;
      currentOrderStore.setOrderId(null);
      setOfflineOrder(row);
    });
  }, [queuedOnOpen, readOffline]);

  // What the new-order dialog asked to follow the open (a delivery's address) for an order that was
  // queued: done once the master has the order, rather than dropped with what was typed.
  const afterLanding = useRef(new Map<string, AfterOpen>());
  useOfflineOrderFollow(offlineOrder, {
    refused: (row) => setOfflineOrder(row),
    replayed: (found) => {
      const local = offlineRef.current?.localOrderId;
      const after = local ? afterLanding.current.get(local) : undefined;
      if (local) afterLanding.current.delete(local);
      setOfflineOrder(null);
      showRecord(found);
      currentOrderStore.setOrderId(found.id);
      if (after) void after(found.id, submit).then(() => refreshOrder(found.id));
    },
    letGo: () => setOfflineOrder(null),
  });

  const brand = brandPick ?? settings.brand;

  const opening = useRef<Promise<string | null> | null>(null);
  const openOrder = useCallback(
    async (payload: OpenPayload, afterOpen?: AfterOpen): Promise<boolean> => {
      const result = openedBy(await submit('order.open', { ...payload }));
      if (!result) return false;
      if ('queued' in result) {
        if (afterOpen) afterLanding.current.set(result.queued, afterOpen);
        currentOrderStore.setOrderId(null);
        showRecord(null);
        setOfflineOrder(placeholderView(result.queued, payload));
        return true;
      }
      setOfflineOrder(null);
      currentOrderStore.setOrderId(result.opened);
      if (afterOpen) await afterOpen(result.opened, submit);
      await refreshOrder(result.opened);
      return true;
    },
    [submit, refreshOrder, showRecord],
  );

  const defaultOpenPayload = useCallback(
    (): OpenPayload => ({ orderType: settings.defaultType, channel: CHANNEL_OF[settings.defaultType], brand }),
    [settings.defaultType, brand],
  );

  const canAct = order !== null ? order.status === 'open' : offlineOrder !== null && !offlineOrder.sentToKitchen && offlineOrder.status !== 'rejected';

  const ensureOrder = useCallback(async (): Promise<string | null> => {
    if (keyRef.current !== null && canAct) return keyRef.current;
    // Two taps before the first order is open open one order between them.
    opening.current ??= openOrder(defaultOpenPayload())
      .then((opened) => (opened ? keyRef.current ?? currentOrderStore.get().orderId ?? offlineRef.current?.localOrderId ?? null : null))
      .finally(() => {
        opening.current = null;
      });
    return opening.current;
  }, [canAct, openOrder, defaultOpenPayload]);

  const chain = useRef<Promise<void>>(Promise.resolve());
  const serial = useRef(0);
  const enqueueAdd = useCallback((name: string, task: (key: string) => Promise<unknown>): Promise<void> => {
    const queuedFor = keyRef.current;
    const id = (serial.current += 1);
    const done = chain.current.then(async () => {
      try {
        const key = queuedFor ?? (await ensureOrderRef.current());
        if (key === null || (queuedFor !== null && keyRef.current !== queuedFor)) return;
        await task(key);
      } catch (fault) {
        logger.error(`item addition failed: ${String(fault)}`).catch(() => undefined);
      } finally {
        // In the same frame as the line the answer drew, not in the one after: a card shown below
        // the lines would otherwise go a frame after its line came.
        flushSync(() => setAdding((cards) => cards.filter((card) => card.id !== id)));
      }
    });
    chain.current = done;
    // Drawn after the addition's turn was queued: when it is first in line its command leaves
    // before the till is drawn again, not after.
    setAdding((cards) => [...cards, { id, name }]);
    return done;
  }, []);
  const ensureOrderRef = useRef(ensureOrder);
  ensureOrderRef.current = ensureOrder;

  // Quantity steps of one line go one after another; a step made while one is in flight is sent
  // when it returns, with the latest shown quantity, so the master applies them in tap order.
  const changeQty = useCallback(
    (lineId: string, qty: number) => {
      setQtyOverride((shown) => new Map(shown).set(lineId, qty));
      const step = steps.current.get(lineId);
      if (step) {
        step.next = qty;
        return;
      }
      const mine: { inFlight: boolean; next: number | null } = { inFlight: true, next: null };
      steps.current.set(lineId, mine);
      const send = async (wanted: number) => {
        await submit('item.set_qty', { orderItemId: lineId, qty: wanted });
        const next = mine.next;
        mine.next = null;
        if (next !== null && next !== wanted) return send(next);
        steps.current.delete(lineId);
        // Accepted, the record read after the step holds the quantity; refused, it rolls back.
        setQtyOverride((shown) => {
          const kept = new Map(shown);
          kept.delete(lineId);
          return kept;
        });
      };
      void send(qty);
    },
    [submit, setQtyOverride],
  );

  /** One step of a line's quantity from the quantity shown now. */
  const stepQty = useCallback(
    (line: { id: string; qty: number }, delta: number) => {
      const from = overrides.current.get(line.id) ?? line.qty;
      if (from + delta >= 1) changeQty(line.id, from + delta);
    },
    [changeQty],
  );

  const coursing = coursingActive(settings.coursing, order) && order?.status === 'open';
  const picked = order && coursePick?.orderId === order.id ? coursePick.pick : null;
  const addingCourse = order && coursing ? courseToAdd(picked, order.items, courseCount(settings.courseNames)) : null;
  const pickCourse = useCallback((course: number | null) => {
    if (order) setCoursePick({ orderId: order.id, pick: pickOf(course, order.items) });
  }, [order]);

  const latestRecord = useCallback(() => (shownRecord?.id === currentOrderStore.get().orderId ? shownRecord : null), []);

  const context: TillContextValue = useMemo(
    () => ({
      order, offlineOrder, orderKey, canAct, settings, brand, setBrand, coursing, addingCourse, pickCourse,
      submit, enqueueAdd, ensureOrder, refreshOrder, latestRecord, busy, run,
    }),
    [order, offlineOrder, orderKey, canAct, settings, brand, coursing, addingCourse, pickCourse, submit, enqueueAdd, ensureOrder, refreshOrder, latestRecord, busy, run],
  );

  const dismissOffline = useCallback(async (localOrderId: string) => {
    if (!(await discardOffline(localOrderId))) return false;
    if (offlineRef.current?.localOrderId === localOrderId) setOfflineOrder(null);
    return true;
  }, [discardOffline]);

  return {
    context,
    approvalUi,
    qtyOverride,
    changeQty,
    stepQty,
    adding,
    openOrder,
    defaultOpenPayload,
    settingsRead,
    registerOpen,
    offlineRows: offline.views,
    dismissOffline,
    clearOrder: () => {
      currentOrderStore.setOrderId(null);
      setOfflineOrder(null);
    },
  };
}
export type TillState = ReturnType<typeof useOrderState>;
