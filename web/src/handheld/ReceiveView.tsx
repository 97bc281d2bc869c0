// Receiving a delivery: against a purchase order that still waits for goods, line by line up to
// what each line still expects, or as a delivery without an order of any stock units. Each line
// takes whole packs and loose, what it cost, its lot and expiry; the lot is booked in together
// with the supplier's reference.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { InventoryReceiveLine, PurchaseReceiveLine } from '../generated/records';
import { formatMoney, moneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { useTill } from '../order/context';
import { formatMeasure } from '../order/catalog/pricing';
import { onAnyEvent, readSettingOrNull } from '../platform/client';
import { showToast } from '../platform/toasts';
import { holdsPermission, useStaffState } from '../staff/state';
import { store } from '../store';
import { CameraScanner } from './CameraScanner';
import { costOfText, countedMilli, draftLineOf, expiryOk, MEASURED_UNITS, packUnitCost, RECEIVE_DRAFT_KEY, typedOfDraft, usableDraft, waitingOrders, type ReceiveDraft, type WaitingOrder } from './rules';
import { unitOfCode, useStockUnits, type Unit } from './CountView';

type Target = { stockUnitId: string } | { brand: string; catalogItemId: string };
type Line = {
  key: string;
  /** What the saved delivery files it under: the unit, or the order's line. */
  savedKey: string;
  unitId: string;
  name: string;
  target: Target;
  packMilli: number | null;
  /** The unit of measure, when the stock unit has one. */
  measure: string | null;
  measured: boolean;
  /** What the order still expects of this line; none without an order. */
  expectedMilli: number | null;
  packs: string;
  loose: string;
  cost: string;
  lot: string;
  expiry: string;
};
type Mode = { kind: 'picker' } | { kind: 'free' } | { kind: 'order'; waiting: WaitingOrder };

const EMPTY = { packs: '', loose: '', cost: '', lot: '', expiry: '' };
const packOf = (milli: number | null | undefined) => (milli != null && milli > 0 ? milli : null);

function freeLine(unit: Unit, n: number): Line {
  const target: Target = unit.brand !== null && unit.catalogItemId !== null && unit.id === `item:${unit.brand}:${unit.catalogItemId}`
    ? { brand: unit.brand, catalogItemId: unit.catalogItemId }
    : { stockUnitId: unit.id };
  return { key: `${unit.id}#${n}`, savedKey: unit.id, unitId: unit.id, name: unit.shownName, target, packMilli: packOf(unit.packMilli), measure: unit.unit, measured: MEASURED_UNITS.has(unit.unit ?? ''), expectedMilli: null, ...EMPTY };
}

/** The order's lines that still expect goods; an order's delivery always names its stock unit. */
function orderLines(waiting: WaitingOrder, units: readonly Unit[]): Line[] {
  return waiting.lines.map(({ line, expectedMilli }) => {
    const unit = units.find((u) => u.id === line.stockUnitId);
    const measure = line.measure ?? unit?.unit ?? null;
    return {
      key: line.id, savedKey: line.id, unitId: line.stockUnitId, name: unit?.shownName || line.name || line.stockUnitId, target: { stockUnitId: line.stockUnitId },
      packMilli: packOf(line.packMilli) ?? packOf(unit?.packMilli), measure, measured: MEASURED_UNITS.has(measure ?? ''), expectedMilli, ...EMPTY,
    };
  });
}

type Built = { entry: InventoryReceiveLine | null; milli: number | null; bad: boolean; over: boolean };

/** The line as a delivery takes it (none while nothing is typed), and what stops it going. */
function buildLine(line: Line, digits: number, withCost: boolean): Built {
  const pack = line.packMilli;
  const counted = countedMilli(line.loose, line.packs, pack);
  if (counted === 'bad') return { entry: null, milli: null, bad: true, over: false };
  const over = counted !== null && line.expectedMilli !== null && counted > line.expectedMilli;
  if (!expiryOk(line.expiry)) return { entry: null, milli: counted, bad: true, over };
  // Nothing typed, or 0, is nothing booked on an order's line; a line added by hand must count something.
  if (counted === null || counted === 0) return { entry: null, milli: counted, bad: line.expectedMilli === null, over };
  const inPacks = pack !== null && line.packs.trim() !== '';
  // A line booked in packs is whole packs; packs and loose together go in as units, their cost per unit.
  const byPack = inPacks && counted % pack === 0;
  const entry: InventoryReceiveLine = { ...line.target, qtyMilli: counted };
  if (byPack) entry.packMilli = pack;
  if (withCost && line.cost.trim() !== '') {
    const cost = costOfText(line.cost, digits);
    if (cost === null) return { entry: null, milli: counted, bad: true, over };
    if (byPack) {
      entry.packCostMinor = cost;
      entry.unitCostMinor = packUnitCost(cost, pack!);
    } else {
      entry.unitCostMinor = inPacks ? packUnitCost(cost, pack!) : cost;
    }
  }
  if (line.lot.trim() !== '') entry.lot = line.lot.trim();
  if (line.expiry.trim() !== '') entry.expiresAt = line.expiry.trim();
  return { entry, milli: counted, bad: false, over };
}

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
  useEffect(() => {
    reread();
    return onAnyEvent((event) => {
      if (event === null || event.type.startsWith('purchasing.') || event.type === 'config.updated') reread();
    });
  }, [reread]);
  return { on, waiting, reread };
}

/**
 * The delivery being booked in, kept under `receive_draft` on every change and taken up again when
 * the same staff member comes back to it; removed once no line is left. Answers whether the saved
 * one was read.
 */
function useSavedDelivery(ready: boolean, orderId: string | null, lines: Line[], reference: string, take: (raw: unknown) => boolean): boolean {
  const staffId = useStaffState().staff?.id ?? null;
  const digits = moneySettings().digits;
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
    const saved = lines.flatMap((l) => draftLineOf({ ...l, unitId: l.savedKey }, (text) => costOfText(text, digits)) ?? []);
    const draft: ReceiveDraft | null = saved.length > 0 ? { v: 1, staffId, orderId, reference: reference.trim() === '' ? '' : reference, lines: saved } : null;
    const json = draft === null ? null : JSON.stringify(draft);
    // Opening the view with nothing typed leaves another person's saved delivery alone.
    if (json === kept.current) return;
    kept.current = json;
    void (draft === null ? store.removeItem(RECEIVE_DRAFT_KEY) : store.setItem(RECEIVE_DRAFT_KEY, draft));
  }, [read, lines, reference, staffId, digits, orderId]);
  return read;
}

export function ReceiveView() {
  const { t } = useT();
  const { submit, busy, run } = useTill();
  const { units, reread: rereadUnits } = useStockUnits();
  const purchasing = usePurchasing();
  const staff = useStaffState();
  const staffId = staff.staff?.id ?? null;
  const digits = moneySettings().digits;
  const [mode, setMode] = useState<Mode | null>(null);
  const [lines, setLines] = useState<Line[]>([]);
  const [filter, setFilter] = useState('');
  const [reference, setReference] = useState('');
  const [scanning, setScanning] = useState(false);
  const known = units !== null && purchasing.on !== null;
  const latest = useRef({ units, purchasing, staffId, digits });
  latest.current = { units, purchasing, staffId, digits };
  // The saved delivery reopens its order, or the delivery without an order; else the picker, or
  // straight into a delivery without an order when purchasing is off.
  const take = useCallback((raw: unknown) => {
    const { units: all, purchasing: p, staffId: me, digits: d } = latest.current;
    const waiting = p.on ? (p.waiting ?? []) : null;
    const draft = usableDraft(raw, me, new Set((all ?? []).map((u) => u.id)), waiting);
    const typed = (line: Line, key: string) => {
      const saved = draft?.lines.find((l) => l.key === key);
      return saved ? { ...line, ...typedOfDraft(saved, line.packMilli, d) } : line;
    };
    if (draft?.orderId != null) {
      const order = waiting!.find((w) => w.order.id === draft.orderId)!;
      setMode({ kind: 'order', waiting: order });
      setLines(orderLines(order, all ?? []).map((l) => typed(l, l.savedKey)));
    } else if (draft) {
      setMode({ kind: 'free' });
      setLines(draft.lines.map((saved, i) => typed(freeLine((all ?? []).find((u) => u.id === saved.key)!, i), saved.key)));
    } else {
      setMode(p.on ? { kind: 'picker' } : { kind: 'free' });
    }
    if (draft) setReference(draft.reference);
    return draft !== null;
  }, []);
  const orderId = mode?.kind === 'order' ? mode.waiting.order.id : null;
  useSavedDelivery(known, orderId, lines, reference, take);

  const withCost = mode?.kind === 'order' ? holdsPermission('catalog.cost', staff) : true;
  const built = lines.map((line) => buildLine(line, digits, withCost));
  // Lines with a quantity, whether or not something else on them still stops the delivery.
  const booked = built.filter((b) => b.milli !== null && b.milli > 0).length;
  const ready = booked > 0 && built.every((b) => !b.bad && !b.over);
  const change = (key: string, patch: Partial<Line>) => setLines((now) => now.map((l) => (l.key === key ? { ...l, ...patch } : l)));
  const open = (next: Mode) => {
    setMode(next);
    setLines(next.kind === 'order' ? orderLines(next.waiting, units ?? []) : []);
    setReference('');
  };
  const found = mode?.kind !== 'free' || filter.trim() === '' ? [] : (units ?? []).filter((u) => u.shownName.toLowerCase().includes(filter.trim().toLowerCase())).slice(0, 20);

  // Without an order any unit may come: a scan adds its line or counts one more on it. Against an
  // order only the order's units: anything else is not on this delivery.
  const scanned = async (code: string): Promise<string | null> => {
    if (!units || !mode || mode.kind === 'picker') return null;
    const onOrder = mode.kind === 'order' ? units.filter((u) => lines.some((l) => l.unitId === u.id)) : units;
    const hit = await unitOfCode(onOrder, code);
    if (hit === 'corvanto.handheld.no_unit_code' && mode.kind === 'order') return t('corvanto.handheld.no_delivery_code');
    if (typeof hit === 'string') return t(hit);
    const { unit, byPack } = hit;
    const up = (text: string) => String((Number(text) || 0) + 1);
    setLines((now) => {
      const last = [...now].reverse().find((l) => l.unitId === unit.id);
      const line = last ?? freeLine(unit, now.length);
      const counted = byPack && line.packMilli !== null ? { ...line, packs: up(line.packs) } : line.measured ? line : { ...line, loose: up(line.loose) };
      return last ? now.map((l) => (l.key === last.key ? counted : l)) : [...now, counted];
    });
    setScanning(false);
    return null;
  };
  const book = () =>
    void run('receive', async () => {
      const ref = reference.trim();
      let done;
      if (mode?.kind === 'order') {
        const sent: PurchaseReceiveLine[] = lines.flatMap((l, i) => (built[i]!.entry ? [{ purchaseLineId: l.key, delivery: built[i]!.entry! }] : []));
        done = await submit('purchasing.receive', { purchaseOrderId: mode.waiting.order.id, expectedRevision: mode.waiting.order.revision, reference: ref === '' ? null : ref, lines: sent });
      } else {
        const sent = built.flatMap((b) => (b.entry ? [b.entry] : []));
        done = await submit('inventory.receive', { lines: sent, ...(ref !== '' ? { reference: ref } : {}) });
      }
      if (!done) return;
      await store.removeItem(RECEIVE_DRAFT_KEY);
      showToast({ tone: 'success', title: t('corvanto.handheld.received', { count: booked }), detail: null });
      rereadUnits();
      purchasing.reread();
      open(purchasing.on ? { kind: 'picker' } : { kind: 'free' });
    });

  if (mode === null) return <p className="handheld__hint">{t('corvanto.handheld.loading')}</p>;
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
  return (
    <section className="handheld__price-check" aria-label={heading}>
      {mode.kind === 'order' ? (
        // Back to the picker: the lines typed for this order go with it.
        <button type="button" className="till-button till-button--outline" onClick={() => open({ kind: 'picker' })}>{heading}</button>
      ) : (
        <>
          <h2>{heading}</h2>
          <input type="search" className="handheld__search" aria-label={t('corvanto.handheld.find_line')} placeholder={t('corvanto.handheld.find_line')} value={filter} onChange={(e) => setFilter(e.target.value)} />
        </>
      )}
      {found.map((unit) => (
        <button
          key={unit.id}
          type="button"
          className="handheld__row"
          aria-label={unit.shownName}
          onClick={() => {
            setLines((now) => [...now, freeLine(unit, now.length)]);
            setFilter('');
          }}
        >
          {unit.shownName}
        </button>
      ))}
      {lines.map((line, i) => (
        <ReceiveLine key={line.key} line={line} built={built[i]!} withCost={withCost} onChange={(patch) => change(line.key, patch)} onRemove={mode.kind === 'free' ? () => setLines((now) => now.filter((l) => l.key !== line.key)) : null} />
      ))}
      <label className="handheld__field">
        {t('corvanto.handheld.reference')}
        <input value={reference} onChange={(e) => setReference(e.target.value)} />
      </label>
      <button type="button" className="till-button till-button--outline" onClick={() => setScanning(true)}>{t('corvanto.handheld.scan')}</button>
      <CameraScanner open={scanning} onCode={scanned} onClose={() => setScanning(false)} />
      <button type="button" className="till-button till-button--primary" disabled={!ready || busy !== null} onClick={book}>
        {booked === 0 ? t('corvanto.handheld.receive') : t('corvanto.handheld.receive_lines', { count: booked })}
      </button>
    </section>
  );
}

function ReceiveLine({ line, built, withCost, onChange, onRemove }: { line: Line; built: Built; withCost: boolean; onChange: (patch: Partial<Line>) => void; onRemove: (() => void) | null }) {
  const { t } = useT();
  const pack = line.packMilli;
  const inPacks = pack !== null && line.packs.trim() !== '';
  return (
    <fieldset className="handheld__receive-line" aria-label={line.name}>
      <legend>{line.name}</legend>
      {line.expectedMilli !== null ? (
        <p className={built.over ? 'handheld__over' : 'handheld__hint'}>
          {formatMeasure(built.milli ?? 0)} / {formatMeasure(line.expectedMilli)}
        </p>
      ) : null}
      {pack !== null ? (
        <label className="handheld__field">
          {t('corvanto.handheld.whole_packs', { size: formatMeasure(pack) })}
          <input inputMode="numeric" value={line.packs} onChange={(e) => onChange({ packs: e.target.value })} />
        </label>
      ) : null}
      <label className="handheld__field">
        {pack !== null ? t('corvanto.handheld.loose') : (line.measure ?? t('corvanto.handheld.loose'))}
        <input inputMode="decimal" value={line.loose} onChange={(e) => onChange({ loose: e.target.value })} />
      </label>
      {built.over ? <p role="alert">{t('corvanto.handheld.over_expected')}</p> : null}
      {withCost ? (
        <label className="handheld__field">
          {t(inPacks ? 'corvanto.handheld.cost_pack' : 'corvanto.handheld.cost_unit')}
          <input inputMode="decimal" value={line.cost} onChange={(e) => onChange({ cost: e.target.value })} />
        </label>
      ) : null}
      <label className="handheld__field">
        {t('corvanto.handheld.lot')}
        <input value={line.lot} onChange={(e) => onChange({ lot: e.target.value })} />
      </label>
      <label className="handheld__field">
        {t('corvanto.handheld.expiry')}
        <input value={line.expiry} placeholder="YYYY-MM-DD" onChange={(e) => onChange({ expiry: e.target.value })} />
      </label>
      {!expiryOk(line.expiry) ? <p role="alert">{t('corvanto.handheld.bad_expiry')}</p> : null}
      {built.entry?.unitCostMinor != null && inPacks ? <p className="handheld__hint">{t('corvanto.handheld.unit_cost', { amount: formatMoney(built.entry.unitCostMinor) })}</p> : null}
      {onRemove ? <button type="button" className="till-button till-button--outline" onClick={onRemove}>{t('common.remove')}</button> : null}
    </fieldset>
  );
}
