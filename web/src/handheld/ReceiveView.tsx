// Receiving a delivery that has no purchase order: lines of stock units with what came (whole
// packs and loose), what it cost, its lot and expiry, booked in together with the supplier's
// reference. Purchase orders are not in this build, so this is the only way in.
import { useState } from 'react';

import type { InventoryReceiveLine } from '../generated/records';
import { formatMoney, moneySettings } from '../format/money';
import { useT } from '../i18n/react';
import { useTill } from '../order/context';
import { minorOfText } from '../order/pay-math';
import { formatMeasure } from '../order/catalog/pricing';
import { showToast } from '../platform/toasts';
import { CameraScanner } from './CameraScanner';
import { countedMilli, expiryOk, MEASURED_UNITS, packUnitCost } from './rules';
import { unitOfCode, useStockUnits, type Unit } from './CountView';

type Line = { key: string; unit: Unit; packs: string; loose: string; cost: string; lot: string; expiry: string };

/** The line as "inventory.receive" takes it, or why it cannot go yet. */
function receiveLine(line: Line, digits: number): InventoryReceiveLine | 'bad' {
  const pack = line.unit.packMilli !== null && line.unit.packMilli > 0 ? line.unit.packMilli : null;
  const milli = countedMilli(line.loose, line.packs, pack);
  if (typeof milli !== 'number' || milli <= 0 || !expiryOk(line.expiry)) return 'bad';
  const byPack = pack !== null && line.packs.trim() !== '';
  const entry: InventoryReceiveLine = line.unit.brand !== null && line.unit.catalogItemId !== null && line.unit.id === `item:${line.unit.brand}:${line.unit.catalogItemId}`
    ? { brand: line.unit.brand, catalogItemId: line.unit.catalogItemId, qtyMilli: milli }
    : { stockUnitId: line.unit.id, qtyMilli: milli };
  if (byPack) entry.packMilli = pack;
  if (line.cost.trim() !== '') {
    const cost = minorOfText(line.cost, digits);
    if (cost < 0) return 'bad';
    if (byPack) {
      entry.packCostMinor = cost;
      entry.unitCostMinor = packUnitCost(cost, pack!);
    } else {
      entry.unitCostMinor = cost;
    }
  }
  if (line.lot.trim() !== '') entry.lot = line.lot.trim();
  if (line.expiry.trim() !== '') entry.expiresAt = line.expiry.trim();
  return entry;
}

export function ReceiveView({ onDone }: { onDone: () => void }) {
  const { t } = useT();
  const { submit, busy, run } = useTill();
  const { units } = useStockUnits();
  const digits = moneySettings().digits;
  const [lines, setLines] = useState<Line[]>([]);
  const [filter, setFilter] = useState('');
  const [reference, setReference] = useState('');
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
            {entry !== 'bad' && entry?.unitCostMinor != null && entry.packCostMinor != null ? (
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
