// Receiving a delivery that has no purchase order: lines of stock units with what came (whole
// packs and loose), what it cost, its lot and expiry, booked in together with the supplier's
// reference. Purchase orders are not in this build, so this is the only way in.
import { useEffect, useRef, useState } from 'react';

import type { InventoryReceiveLine } from '../generated/records';
import { formatMoney, moneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { useTill } from '../order/context';
import { formatMeasure } from '../order/catalog/pricing';
import { showToast } from '../platform/toasts';
import { useStaffState } from '../staff/state';
import { store } from '../store';
import { CameraScanner } from './CameraScanner';
import { costOfText, countedMilli, draftLineOf, expiryOk, MEASURED_UNITS, packUnitCost, RECEIVE_DRAFT_KEY, typedOfDraft, usableDraft, type ReceiveDraft } from './rules';
import { unitOfCode, useStockUnits, type Unit } from './CountView';

type Line = { key: string; unit: Unit; packs: string; loose: string; cost: string; lot: string; expiry: string };

/** The line as "inventory.receive" takes it, or why it cannot go yet. */
function receiveLine(line: Line, digits: number): InventoryReceiveLine | 'bad' {
  const pack = line.unit.packMilli !== null && line.unit.packMilli > 0 ? line.unit.packMilli : null;
  const milli = countedMilli(line.loose, line.packs, pack);
  if (typeof milli !== 'number' || milli <= 0 || !expiryOk(line.expiry)) return 'bad';
  const inPacks = pack !== null && line.packs.trim() !== '';
  // A line booked in packs is whole packs; packs and loose together go in as units, their cost per unit.
  const byPack = inPacks && milli % pack === 0;
  const entry: InventoryReceiveLine = line.unit.brand !== null && line.unit.catalogItemId !== null && line.unit.id === `item:${line.unit.brand}:${line.unit.catalogItemId}`
    ? { brand: line.unit.brand, catalogItemId: line.unit.catalogItemId, qtyMilli: milli }
    : { stockUnitId: line.unit.id, qtyMilli: milli };
  if (byPack) entry.packMilli = pack;
  if (line.cost.trim() !== '') {
    const cost = costOfText(line.cost, digits);
    if (cost === null) return 'bad';
    if (byPack) {
      entry.packCostMinor = cost;
      entry.unitCostMinor = packUnitCost(cost, pack!);
    } else if (inPacks) {
      entry.unitCostMinor = packUnitCost(cost, pack!);
    } else {
      entry.unitCostMinor = cost;
    }
  }
  if (line.lot.trim() !== '') entry.lot = line.lot.trim();
  if (line.expiry.trim() !== '') entry.expiresAt = line.expiry.trim();
  return entry;
}

const typedOf = (line: Line) => ({ unitId: line.unit.id, packMilli: line.unit.packMilli !== null && line.unit.packMilli > 0 ? line.unit.packMilli : null, packs: line.packs, loose: line.loose, cost: line.cost, lot: line.lot, expiry: line.expiry });

/**
 * The delivery being booked in, kept under `receive_draft` on every change and taken up again when
 * the same staff member comes back to it; removed once no line is left.
 */
function useSavedDelivery(units: Unit[] | null, lines: Line[], reference: string, restore: (lines: Line[], reference: string) => void): boolean {
  const staffId = useStaffState().staff?.id ?? null;
  const digits = moneySettings().digits;
  const [read, setRead] = useState(false);
  // What the store holds as far as this view knows; nothing is written until the saved one was read.
  const kept = useRef<string | null>(null);
  useEffect(() => {
    if (units === null || read) return;
    let live = true;
    void store.getItem(RECEIVE_DRAFT_KEY).then((raw) => {
      if (!live) return;
      const draft = usableDraft(raw, staffId, new Set(units.map((u) => u.id)));
      if (draft) {
        const restored = draft.lines.map((d, i): Line => {
          const unit = units.find((u) => u.id === d.key)!;
          return { key: `${unit.id}#${i}`, unit, ...typedOfDraft(d, unit.packMilli !== null && unit.packMilli > 0 ? unit.packMilli : null, digits) };
        });
        kept.current = JSON.stringify(draft);
        restore(restored, draft.reference);
      }
      setRead(true);
    });
    return () => {
      live = false;
    };
  }, [units, read, staffId, digits, restore]);
  useEffect(() => {
    if (!read || staffId === null) return;
    const saved = lines.flatMap((l) => draftLineOf(typedOf(l), (text) => costOfText(text, digits)) ?? []);
    const draft: ReceiveDraft | null = saved.length > 0 ? { v: 1, staffId, orderId: null, reference: reference.trim() === '' ? '' : reference, lines: saved } : null;
    const json = draft === null ? null : JSON.stringify(draft);
    // Opening the view with nothing typed leaves another person's saved delivery alone.
    if (json === kept.current) return;
    kept.current = json;
    void (draft === null ? store.removeItem(RECEIVE_DRAFT_KEY) : store.setItem(RECEIVE_DRAFT_KEY, draft));
  }, [read, lines, reference, staffId, digits]);
  return read;
}

export function ReceiveView({ onDone }: { onDone: () => void }) {
  const { t } = useT();
  const { submit, busy, run } = useTill();
  const { units } = useStockUnits();
  const digits = moneySettings().digits;
  const [lines, setLines] = useState<Line[]>([]);
  const [filter, setFilter] = useState('');
  const [reference, setReference] = useState('');
  const restore = useRef((restored: Line[], ref: string) => {
    setLines(restored);
    setReference(ref);
  }).current;
  useSavedDelivery(units, lines, reference, restore);
  const [scanning, setScanning] = useState(false);
  const found = filter.trim() === '' ? [] : (units ?? []).filter((u) => u.shownName.toLowerCase().includes(filter.trim().toLowerCase())).slice(0, 20);
  const built = lines.map((line) => receiveLine(line, digits));
  const ready = lines.length > 0 && built.every((b) => b !== 'bad');
  const change = (key: string, patch: Partial<Line>) => setLines((now) => now.map((l) => (l.key === key ? { ...l, ...patch } : l)));
  // Any unit may come on a delivery without an order: a scan adds its line or counts one more on
  // it, in packs for a pack barcode.
  const scanned = async (code: string): Promise<string | null> => {
    if (!units) return null;
    const hit = await unitOfCode(units, code);
    if (typeof hit === 'string') return t(hit);
    const { unit, byPack } = hit;
    const up = (text: string) => String((Number(text) || 0) + 1);
    setLines((now) => {
      const last = [...now].reverse().find((l) => l.unit.id === unit.id);
      const line = last ?? { key: `${unit.id}#${now.length}`, unit, packs: '', loose: '', cost: '', lot: '', expiry: '' };
      const counted = byPack ? { ...line, packs: up(line.packs) } : MEASURED_UNITS.has(unit.unit ?? '') ? line : { ...line, loose: up(line.loose) };
      return last ? now.map((l) => (l.key === last.key ? counted : l)) : [...now, counted];
    });
    setScanning(false);
    return null;
  };
  const book = () =>
    void run('receive', async () => {
      const sent = built.filter((b): b is InventoryReceiveLine => b !== 'bad');
      const done = await submit('inventory.receive', { lines: sent, ...(reference.trim() !== '' ? { reference: reference.trim() } : {}) });
      if (!done) return;
      await store.removeItem(RECEIVE_DRAFT_KEY);
      showToast({ tone: 'success', title: t('corvanto.handheld.received', { count: sent.length }), detail: null });
      setLines([]);
      setReference('');
      onDone();
    });
  return (
    <section className="handheld__price-check" aria-label={t('corvanto.handheld.without_order')}>
      <h2>{t('corvanto.handheld.without_order')}</h2>
      <input type="search" className="handheld__search" aria-label={t('corvanto.handheld.find_line')} placeholder={t('corvanto.handheld.find_line')} value={filter} onChange={(e) => setFilter(e.target.value)} />
      {found.map((unit) => (
        <button
          key={unit.id}
          type="button"
          className="handheld__row"
          aria-label={unit.shownName}
          onClick={() => {
            setLines((now) => [...now, { key: `${unit.id}#${now.length}`, unit, packs: '', loose: '', cost: '', lot: '', expiry: '' }]);
            setFilter('');
          }}
        >
          {unit.shownName}
        </button>
      ))}
      {lines.map((line, i) => {
        const pack = line.unit.packMilli !== null && line.unit.packMilli > 0 ? line.unit.packMilli : null;
        const entry = built[i];
        return (
          <fieldset key={line.key} className="handheld__receive-line" aria-label={line.unit.shownName}>
            <legend>{line.unit.shownName}</legend>
            {pack !== null ? (
              <label className="handheld__field">
                {t('corvanto.handheld.whole_packs', { size: formatMeasure(pack) })}
                <input inputMode="numeric" value={line.packs} onChange={(e) => change(line.key, { packs: e.target.value })} />
              </label>
            ) : null}
            <label className="handheld__field">
              {pack !== null ? t('corvanto.handheld.loose') : (line.unit.unit ?? t('corvanto.handheld.loose'))}
              <input inputMode="decimal" value={line.loose} onChange={(e) => change(line.key, { loose: e.target.value })} />
            </label>
            <label className="handheld__field">
              {t(pack !== null && line.packs.trim() !== '' ? 'corvanto.handheld.cost_pack' : 'corvanto.handheld.cost_unit')}
              <input inputMode="decimal" value={line.cost} onChange={(e) => change(line.key, { cost: e.target.value })} />
            </label>
            <label className="handheld__field">
              {t('corvanto.handheld.lot')}
              <input value={line.lot} onChange={(e) => change(line.key, { lot: e.target.value })} />
            </label>
            <label className="handheld__field">
              {t('corvanto.handheld.expiry')}
              <input value={line.expiry} placeholder="YYYY-MM-DD" onChange={(e) => change(line.key, { expiry: e.target.value })} />
            </label>
            {!expiryOk(line.expiry) ? <p role="alert">{t('corvanto.handheld.bad_expiry')}</p> : null}
            {entry !== 'bad' && entry?.unitCostMinor != null && pack !== null && line.packs.trim() !== '' ? (
              <p className="handheld__hint">{t('corvanto.handheld.unit_cost', { amount: formatMoney(entry.unitCostMinor) })}</p>
            ) : null}
            <button type="button" className="till-button till-button--outline" onClick={() => setLines((now) => now.filter((l) => l.key !== line.key))}>{t('common.remove')}</button>
          </fieldset>
        );
      })}
      <label className="handheld__field">
        {t('corvanto.handheld.reference')}
        <input value={reference} onChange={(e) => setReference(e.target.value)} />
      </label>
      <button type="button" className="till-button till-button--outline" onClick={() => setScanning(true)}>{t('corvanto.handheld.scan')}</button>
      <CameraScanner open={scanning} onCode={scanned} onClose={() => setScanning(false)} />
      <button type="button" className="till-button till-button--primary" disabled={!ready || busy !== null} onClick={book}>{t('corvanto.handheld.book_in')}</button>
    </section>
  );
}
