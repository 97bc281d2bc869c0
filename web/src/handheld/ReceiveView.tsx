// Receiving a delivery: against a purchase order that still waits for goods, line by line up to
// what each line still expects, or as a delivery without an order of any stock units. Each line is
// booked on its own sheet, in pieces or in packs, with its cost, lot and expiry as the venue asks.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { PurchaseReceiveLine } from '../generated/records';
import { formatMoney, moneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { useTill } from '../order/context';
import { formatMeasure } from '../order/catalog/pricing';
import { onAnyEvent, readSettingOrNull } from '../platform/client';
import { showToast } from '../platform/toasts';
import { holdsPermission, useStaffState } from '../staff/state';
import { store } from '../store';
import { CameraScanner } from './CameraScanner';
import { useRereadOn } from './reread';
import {
  bookingOfDraft, MEASURED_UNITS, packUnitCost, RECEIVE_DRAFT_KEY, receiveEntry, sheetOutcome, sheetStart, usableDraft, waitingOrders,
  type Booking, type DraftLine, type ReceiveDraft, type SheetInput, type WaitingOrder,
} from './rules';
import { unitOfCode, useStockUnits, type Unit } from './CountView';
import { DateField } from '../ui/DateField';
import { dateEntryFormat } from '../format/dates';

type Target = { stockUnitId: string } | { brand: string; catalogItemId: string };
type Line = {
  /** The order's line, or the unit without an order; also what the saved delivery files it under. */
  key: string;
  unitId: string;
  name: string;
  target: Target;
  packMilli: number | null;
  /** The unit of measure, when the stock unit has one. */
  measure: string | null;
  measured: boolean;
  /** What the order still expects of this line; none without an order. */
  expectedMilli: number | null;
  booked: Booking | null;
};
type Mode = { kind: 'picker' } | { kind: 'free' } | { kind: 'order'; waiting: WaitingOrder };
type Sheet = { line: Line; input: SheetInput; scanned: boolean };
/** Which of a line's extra fields the venue asks for on every delivery ("inventory.fields"). */
type Asks = { cost: boolean; lot: boolean; expiry: boolean };

const packOf = (milli: number | null | undefined) => (milli != null && milli > 0 ? milli : null);

function freeLine(unit: Unit): Line {
  const target: Target = unit.brand !== null && unit.catalogItemId !== null && unit.id === `item:${unit.brand}:${unit.catalogItemId}`
    ? { brand: unit.brand, catalogItemId: unit.catalogItemId }
    : { stockUnitId: unit.id };
  return { key: unit.id, unitId: unit.id, name: unit.shownName, target, packMilli: packOf(unit.packMilli), measure: unit.unit, measured: MEASURED_UNITS.has(unit.unit ?? ''), expectedMilli: null, booked: null };
}

/** The order's lines that still expect goods; an order's delivery always names its stock unit. */
function orderLines(waiting: WaitingOrder, units: readonly Unit[]): Line[] {
  return waiting.lines.map(({ line, expectedMilli }) => {
    const unit = units.find((u) => u.id === line.stockUnitId);
    const measure = line.measure ?? unit?.unit ?? null;
    return {
      key: line.id, unitId: line.stockUnitId, name: unit?.shownName || line.name || line.stockUnitId, target: { stockUnitId: line.stockUnitId },
      packMilli: packOf(line.packMilli) ?? packOf(unit?.packMilli), measure, measured: MEASURED_UNITS.has(measure ?? ''), expectedMilli, booked: null,
    };
  });
}

const isOver = (line: Line) => line.booked !== null && line.expectedMilli !== null && line.booked.milli > line.expectedMilli;

/** Whether purchasing is on (null until read) and the orders waiting for goods, kept current. */
function usePurchasing(): { on: boolean | null; waiting: WaitingOrder[] | null; reread: () => void } {
  const [on, setOn] = useState<boolean | null>(null);
  const [waiting, setWaiting] = useState<WaitingOrder[] | null>(null);
  const reread = useCallback(() => {
    void readSettingOrNull('purchasing.enabled').then(async (enabled) => {
      if (enabled !== true) {
        setOn(false);
        return;
      }
      const book = await commands.purchasingBook();
      setWaiting(book.status === 'ok' ? waitingOrders(book.data) : []);
      setOn(true);
    }, () => setOn(false));
  }, []);
  useRereadOn('purchasing.', reread);
  return { on, waiting, reread };
}

/** The venue's receive options as the engine reads them; null until read, none asked when unreadable. */
function useReceiveAsks(): Asks | null {
  const [asks, setAsks] = useState<Asks | null>(null);
  useEffect(() => {
    const reread = () =>
      void readSettingOrNull('inventory.fields').then(
        (fields) => setAsks({ cost: fields?.includes('cost') ?? false, lot: fields?.includes('lot') ?? false, expiry: fields?.includes('expiry') ?? false }),
        () => setAsks({ cost: false, lot: false, expiry: false }),
      );
    reread();
    return onAnyEvent((event) => {
      if (event === null || event.type === 'config.updated') reread();
    });
  }, []);
  return asks;
}

/**
 * The delivery being booked in, kept under `receive_draft` on every change and taken up again when
 * the same staff member comes back to it; removed once no line is left. Answers whether the saved
 * one was read.
 */
function useSavedDelivery(ready: boolean, orderId: string | null, lines: Line[], reference: string, take: (raw: unknown) => boolean): boolean {
  const staffId = useStaffState().staff?.id ?? null;
  const [read, setRead] = useState(false);
  // What the store holds as far as this view knows; nothing is written until the saved one was read.
  const kept = useRef<string | null>(null);
  useEffect(() => {
    if (!ready || read) return;
    let live = true;
    void store.getItem(RECEIVE_DRAFT_KEY).then((raw) => {
      if (!live) return;
      if (take(raw)) kept.current = JSON.stringify(raw);
      setRead(true);
    });
    return () => {
      live = false;
    };
  }, [ready, read, take]);
  useEffect(() => {
    if (!read || staffId === null) return;
    const saved: DraftLine[] = lines.flatMap((l) => (l.booked ? [{ key: l.key, ...l.booked }] : []));
    const draft: ReceiveDraft | null = saved.length > 0 ? { v: 1, staffId, orderId, reference: reference.trim() === '' ? '' : reference, lines: saved } : null;
    const json = draft === null ? null : JSON.stringify(draft);
    // Opening the view with nothing booked leaves another person's saved delivery alone.
    if (json === kept.current) return;
    kept.current = json;
    void (draft === null ? store.removeItem(RECEIVE_DRAFT_KEY) : store.setItem(RECEIVE_DRAFT_KEY, draft));
  }, [read, lines, reference, staffId, orderId]);
  return read;
}

export function ReceiveView() {
  const { t } = useT();
  const { submit, busy, run } = useTill();
  const { units, reread: rereadUnits } = useStockUnits();
  const purchasing = usePurchasing();
  const asks = useReceiveAsks();
  const staff = useStaffState();
  const staffId = staff.staff?.id ?? null;
  const digits = moneySettings().digits;
  const [mode, setMode] = useState<Mode | null>(null);
  const [lines, setLines] = useState<Line[]>([]);
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const [filter, setFilter] = useState('');
  const [reference, setReference] = useState('');
  const [scanning, setScanning] = useState(false);
  const known = units !== null && purchasing.on !== null && asks !== null;
  const latest = useRef({ units, purchasing, staffId });
  latest.current = { units, purchasing, staffId };
  // The saved delivery reopens its order, or the delivery without an order; else the picker, or
  // straight into a delivery without an order when purchasing is off.
  const take = useCallback((raw: unknown) => {
    const { units: all, purchasing: p, staffId: me } = latest.current;
    const waiting = p.on ? (p.waiting ?? []) : null;
    const draft = usableDraft(raw, me, new Set((all ?? []).map((u) => u.id)), waiting);
    const withSaved = (line: Line): Line => {
      const saved = draft?.lines.find((l) => l.key === line.key);
      return saved ? { ...line, booked: bookingOfDraft(saved, line.packMilli) } : line;
    };
    if (draft?.orderId != null) {
      const order = waiting!.find((w) => w.order.id === draft.orderId)!;
      setMode({ kind: 'order', waiting: order });
      setLines(orderLines(order, all ?? []).map(withSaved));
    } else if (draft) {
      setMode({ kind: 'free' });
      setLines(draft.lines.map((saved) => withSaved(freeLine((all ?? []).find((u) => u.id === saved.key)!))));
    } else {
      setMode(p.on ? { kind: 'picker' } : { kind: 'free' });
    }
    if (draft) setReference(draft.reference);
    return draft !== null;
  }, []);
  const orderId = mode?.kind === 'order' ? mode.waiting.order.id : null;
  useSavedDelivery(known, orderId, lines, reference, take);

  // Costs on an order are for those who may see them; without an order, when the venue asks.
  const withCost = mode?.kind === 'order' ? holdsPermission('catalog.cost', staff) : (asks?.cost ?? false);
  const booked = lines.filter((l) => l.booked !== null);
  const ready = booked.length > 0 && !lines.some(isOver);
  const open = (next: Mode) => {
    setMode(next);
    setLines(next.kind === 'order' ? orderLines(next.waiting, units ?? []) : []);
    setReference('');
    setSheet(null);
  };
  const openSheet = (line: Line) => setSheet({ line, input: sheetStart(line.booked, line.expectedMilli, line.packMilli, digits), scanned: false });
  // A good quantity above 0 books the line; 0 takes it off (without an order, off the delivery).
  const place = (line: Line, booking: Booking | null) => {
    setLines((now) => {
      const placed = { ...line, booked: booking };
      if (!now.some((l) => l.key === line.key)) return booking ? [...now, placed] : now;
      if (booking === null && line.expectedMilli === null) return now.filter((l) => l.key !== line.key);
      return now.map((l) => (l.key === line.key ? placed : l));
    });
    setSheet(null);
  };
  const needle = filter.trim().toLowerCase();
  const shownUnits = mode?.kind !== 'free' ? [] : (units ?? []).filter((u) => u.shownName.toLowerCase().includes(needle) || u.id.toLowerCase().includes(needle));

  // In the picker a scan does nothing; against an order only the order's units; without an order
  // any unit. A scan opens the line's sheet (a pack barcode in packs) and counts one up.
  const scanned = async (code: string): Promise<string | null> => {
    if (!units || !mode || mode.kind === 'picker') return null;
    const onOrder = mode.kind === 'order' ? units.filter((u) => lines.some((l) => l.unitId === u.id)) : units;
    const hit = await unitOfCode(onOrder, code);
    if (hit === 'corvanto.handheld.no_unit_code' && mode.kind === 'order') return t('corvanto.handheld.no_delivery_code');
    if (typeof hit === 'string') return t(hit);
    const { unit, byPack } = hit;
    const line = lines.find((l) => l.unitId === unit.id) ?? freeLine(unit);
    setSheet((now) => {
      const same = now?.line.key === line.key ? now : { line, input: sheetStart(line.booked, null, line.packMilli, digits), scanned: true };
      const inPacks = byPack && line.packMilli !== null;
      if (!inPacks && line.measured) return { ...same, scanned: false };
      // Counting in the other measure starts again from one.
      const qty = same.input.inPacks === inPacks ? String((Number(same.input.qty) || 0) + 1) : '1';
      return { ...same, input: { ...same.input, inPacks, qty }, scanned: true };
    });
    setScanning(false);
    return null;
  };
  const book = () =>
    void run('receive', async () => {
      const ref = reference.trim();
      // What the venue no longer asks for is not sent, even when a saved delivery still holds it.
      const sendable = (b: Booking): Booking => ({ ...b, costMinor: withCost ? b.costMinor : null, lot: asks?.lot ? b.lot : null, expiresAt: asks?.expiry ? b.expiresAt : null });
      let done;
      if (mode?.kind === 'order') {
        const sent: PurchaseReceiveLine[] = booked.map((l) => ({ purchaseLineId: l.key, delivery: receiveEntry({ stockUnitId: l.unitId }, sendable(l.booked!)) }));
        done = await submit('purchasing.receive', { purchaseOrderId: mode.waiting.order.id, expectedRevision: mode.waiting.order.revision, reference: ref === '' ? null : ref, lines: sent });
      } else {
        const sent = booked.map((l) => receiveEntry(l.target, sendable(l.booked!)));
        done = await submit('inventory.receive', { lines: sent, ...(ref !== '' ? { reference: ref } : {}) });
      }
      if (!done) return;
      await store.removeItem(RECEIVE_DRAFT_KEY);
      showToast({ tone: 'success', title: t('corvanto.handheld.received', { count: booked.length }), detail: null });
      rereadUnits();
      purchasing.reread();
      open(purchasing.on ? { kind: 'picker' } : { kind: 'free' });
    });

  if (mode === null || asks === null) return <p className="handheld__hint">{t('corvanto.handheld.loading')}</p>;
  if (mode.kind === 'picker') {
    const waiting = purchasing.waiting ?? [];
    return (
      <section className="handheld__price-check" aria-label={t('corvanto.handheld.card_receive')}>
        {waiting.length === 0 ? <p className="handheld__hint">{t('corvanto.handheld.no_order_waiting')}</p> : null}
        {waiting.map((w) => {
          const label = [w.order.supplier.name, w.order.reference, t('corvanto.handheld.lines_expected', { count: w.lines.length })].filter((part) => part.trim() !== '').join(' · ');
          return <button key={w.order.id} type="button" className="handheld__row" onClick={() => open({ kind: 'order', waiting: w })}>{label}</button>;
        })}
        <button type="button" className="till-button till-button--outline" onClick={() => open({ kind: 'free' })}>{t('corvanto.handheld.without_order')}</button>
      </section>
    );
  }
  const heading = mode.kind === 'order' ? mode.waiting.order.supplier.name : t('corvanto.handheld.without_order');
  const bookedOf = (unitId: string) => lines.find((l) => l.unitId === unitId)?.booked ?? null;
  return (
    <section className="handheld__price-check" aria-label={heading}>
      {mode.kind === 'order' ? (
        <>
          {/* Back to the picker: the lines booked for this order go with it. */}
          <button type="button" className="till-button till-button--outline" onClick={() => open({ kind: 'picker' })}>{heading}</button>
          {lines.map((line) => (
            <button key={line.key} type="button" className="handheld__row" aria-label={line.name} onClick={() => openSheet(line)}>
              <span>{line.name}</span>
              <small className={isOver(line) ? 'handheld__over' : undefined}>{formatMeasure(line.booked?.milli ?? 0)} / {formatMeasure(line.expectedMilli ?? 0)}</small>
            </button>
          ))}
        </>
      ) : (
        <>
          <h2>{heading}</h2>
          <input type="search" className="handheld__search" aria-label={t('corvanto.handheld.search_units')} placeholder={t('corvanto.handheld.search_units')} value={filter} onChange={(e) => setFilter(e.target.value)} />
          {shownUnits.length === 0 ? <p className="handheld__hint">{t('corvanto.handheld.nothing_matches')}</p> : null}
          {shownUnits.map((unit) => {
            const got = bookedOf(unit.id);
            return (
              <button key={unit.id} type="button" className="handheld__row" aria-label={unit.shownName} onClick={() => openSheet(lines.find((l) => l.unitId === unit.id) ?? freeLine(unit))}>
                <span aria-hidden="true">+</span>
                <span>{unit.shownName}</span>
                {got ? <small>{formatMeasure(got.milli)}</small> : null}
              </button>
            );
          })}
        </>
      )}
      <label className="handheld__field">
        {t('corvanto.handheld.reference')}
        <input value={reference} placeholder={t('corvanto.handheld.reference_hint')} onChange={(e) => setReference(e.target.value)} />
      </label>
      <button type="button" className="till-button till-button--outline" onClick={() => setScanning(true)}>{t('corvanto.handheld.scan')}</button>
      <CameraScanner open={scanning} onCode={scanned} onClose={() => setScanning(false)} />
      <button type="button" className="till-button till-button--primary" disabled={!ready || busy !== null} onClick={book}>
        {booked.length === 0 ? t('corvanto.handheld.receive') : t('corvanto.handheld.receive_lines', { count: booked.length })}
      </button>
      {sheet ? <ReceiveSheet sheet={sheet} withCost={withCost} asks={asks} digits={digits} onChange={setSheet} onPlace={place} /> : null}
    </section>
  );
}

function ReceiveSheet({ sheet, withCost, asks, digits, onChange, onPlace }: {
  sheet: Sheet;
  withCost: boolean;
  asks: Asks;
  digits: number;
  onChange: (next: Sheet | null) => void;
  onPlace: (line: Line, booking: Booking | null) => void;
}) {
  const { t } = useT();
  const { line, input } = sheet;
  const pack = line.packMilli;
  const inPacks = input.inPacks && pack !== null;
  const outcome = sheetOutcome(input, { packMilli: pack, expectedMilli: line.expectedMilli, withCost, asksLot: asks.lot, asksExpiry: asks.expiry, digits });
  const set = (patch: Partial<SheetInput>) => onChange({ ...sheet, input: { ...input, ...patch }, scanned: false });
  // The first key typed after a scan replaces the scanned count.
  const typedQty = (value: string) => set({ qty: sheet.scanned && value.startsWith(input.qty) && value.length > input.qty.length ? value.slice(input.qty.length) : value });
  const add = () => {
    if (outcome.problem === null) onPlace(line, outcome.booking);
  };
  const unitCost = inPacks && outcome.booking?.costMinor != null ? packUnitCost(outcome.booking.costMinor, pack!) : null;
  return (
    <div className="handheld__sheet" role="dialog" aria-label={line.name}>
      <h2>{line.name}</h2>
      {line.expectedMilli !== null ? <p>{t('corvanto.handheld.still_expected', { qty: formatMeasure(line.expectedMilli) })}</p> : null}
      {pack !== null ? (
        <div className="handheld__sheet-acts" role="group" aria-label={t('corvanto.handheld.counted_in')}>
          <button type="button" className="till-button till-button--outline" aria-pressed={!inPacks} onClick={() => set({ inPacks: false })}>{line.measure ?? t('corvanto.handheld.pieces')}</button>
          <button type="button" className="till-button till-button--outline" aria-pressed={inPacks} onClick={() => set({ inPacks: true })}>{t('corvanto.inventory.receive.packs_of', { size: formatMeasure(pack) })}</button>
        </div>
      ) : null}
      <label className="handheld__field">
        {t('corvanto.handheld.qty')}
        <input inputMode={inPacks || !line.measured ? 'numeric' : 'decimal'} value={input.qty} onChange={(e) => typedQty(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && add()} />
      </label>
      {inPacks && outcome.milli !== null ? <p role="status">{t('corvanto.handheld.packs_total', { total: formatMeasure(outcome.milli) })}</p> : null}
      {outcome.over ? <p role="alert">{t('corvanto.handheld.over_expected')}</p> : null}
      {withCost ? (
        <label className="handheld__field">
          {t(inPacks ? 'corvanto.handheld.cost_pack' : 'corvanto.handheld.cost_unit')}
          <input inputMode="decimal" value={input.cost} onChange={(e) => set({ cost: e.target.value })} />
        </label>
      ) : null}
      {unitCost !== null ? <p className="handheld__hint">{t('corvanto.handheld.unit_cost', { amount: formatMoney(unitCost) })}</p> : null}
      {asks.lot ? (
        <label className="handheld__field">
          {t('corvanto.handheld.lot')}
          <input value={input.lot} onChange={(e) => set({ lot: e.target.value })} />
        </label>
      ) : null}
      {asks.expiry ? (
        <label className="handheld__field">
          {t('corvanto.handheld.expiry')}
          <DateField optional rawWhenInvalid value={input.expiry} onChange={(day) => set({ expiry: day })} />
        </label>
      ) : null}
      {outcome.problem === 'expiry' ? <p role="alert">{t('corvanto.handheld.bad_expiry', { format: dateEntryFormat() })}</p> : null}
      <div className="handheld__sheet-acts">
        <button type="button" className="till-button till-button--outline" onClick={() => onChange(null)}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={outcome.problem !== null} onClick={add}>{t('corvanto.handheld.add_to_delivery')}</button>
      </div>
    </div>
  );
}
