// The stock count: the venue's stock units by name, each counted on a sheet of whole packs and
// loose amounts, or found by a typed or scanned code.
import { useCallback, useEffect, useMemo, useState } from 'react';

import { commands } from '../generated/bindings';
import type { StockUnitView } from '../generated/records';
import { useT } from '../i18n/react';
import { useTill } from '../order/context';
import { brandItems, localised } from '../order/catalog/catalog';
import { formatMeasure } from '../order/catalog/pricing';
import { onAnyEvent } from '../platform/client';
import { readHit } from '../scanner/queue';
import { useCatalog } from '../till/catalog/useCatalog';
import { CodeEntry } from './CodeEntry';
import { countedMilli, MEASURED_UNITS } from './rules';

export type Unit = StockUnitView & { shownName: string };

export function useStockUnits(): { units: Unit[] | null; reread: () => void } {
  const { language } = useT();
  const data = useCatalog();
  const [rows, setRows] = useState<StockUnitView[] | null>(null);
  const reread = useCallback(() => {
    void commands.inventoryStock().then((r) => r.status === 'ok' && setRows(r.data), () => undefined);
  }, []);
  useEffect(() => {
    reread();
    return onAnyEvent((event) => {
      if (event === null || event.type.startsWith('inventory.') || event.type === 'order.closed' || event.type === 'config.updated') reread();
    });
  }, [reread]);
  const units = useMemo(() => {
    if (!rows) return null;
    const names = new Map<string, string>();
    for (const brand of data.catalog ?? []) for (const item of brandItems(brand)) names.set(`item:${brand.brand}:${item.id}`, localised(item.name, language));
    return rows
      .filter((u) => u.archivedAt === null && u.mode !== 'expanded')
      .map((u) => ({ ...u, shownName: names.get(u.id) || u.name || u.id }))
      .sort((a, b) => a.shownName.localeCompare(b.shownName, language));
  }, [rows, data.catalog, language]);
  return { units, reread };
}

const qtyText = (milli: number | null, t: (key: string, values?: Record<string, unknown>) => string) =>
  milli === null ? t('corvanto.handheld.not_counted') : t('corvanto.handheld.on_shelf', { qty: formatMeasure(milli) });

/** The unit a typed or scanned code names: an item barcode names its item's unit; a code no item
 * has but equal to a unit's pack code names that unit as a pack. Else the message's key. */
export async function unitOfCode(units: Unit[], typed: string): Promise<{ unit: Unit; byPack: boolean } | string> {
  const answer = await commands.resolveCatalogBarcode({ barcode: typed }).catch(() => null);
  if (!answer || answer.status === 'error') return 'corvanto.scan.catalog_failed';
  const hit = readHit(answer.data);
  if (hit.kind === 'ambiguous') return 'corvanto.scan.catalog_ambiguous';
  const byItem = hit.kind === 'one' ? units.find((u) => u.id === `item:${hit.brand}:${hit.itemId}`) : undefined;
  const byPack = byItem ? undefined : units.find((u) => u.packCode !== null && u.packCode === typed);
  const unit = byItem ?? byPack;
  if (!unit) return 'corvanto.handheld.no_unit_code';
  return { unit, byPack: byPack !== undefined };
}

export function CountView() {
  const { t } = useT();
  const { units, reread } = useStockUnits();
  const [filter, setFilter] = useState('');
  const [code, setCode] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [scanning, setScanning] = useState(false);
  const [open, setOpen] = useState<{ unit: Unit; packs: string; loose: string } | null>(null);
  const shown = (units ?? []).filter((u) => u.shownName.toLowerCase().includes(filter.trim().toLowerCase()));

  // A typed or scanned code: null when it found a unit, else the message to show.
  const lookup = async (typed: string): Promise<string | null> => {
    if (!units) return null;
    const hit = await unitOfCode(units, typed);
    if (typeof hit === 'string') return t(hit);
    const { unit, byPack } = hit;
    // A scan counts one up in the field it belongs to; another unit starts from empty fields.
    setOpen((now) => {
      const same = now?.unit.id === unit.id ? now : { unit, packs: '', loose: '' };
      const up = (text: string) => String((Number(text) || 0) + 1);
      if (byPack) return { ...same, packs: up(same.packs) };
      return MEASURED_UNITS.has(unit.unit ?? '') ? same : { ...same, loose: up(same.loose) };
    });
    return null;
  };
  const find = async () => {
    const typed = code.trim();
    if (typed === '' || !units) return;
    setCode('');
    setMessage(await lookup(typed));
  };
  const scanned = async (typed: string) => {
    const failed = await lookup(typed);
    // The sheet the code opened is the next thing to see.
    if (!failed) setScanning(false);
    return failed;
  };

  return (
    <section className="handheld__price-check" aria-label={t('corvanto.phone.stock_count')}>
      <input type="search" className="handheld__search" aria-label={t('corvanto.handheld.find_line')} placeholder={t('corvanto.handheld.find_line')} value={filter} onChange={(e) => setFilter(e.target.value)} />
      <CodeEntry code={code} onCode={setCode} onFind={() => void find()} message={message} scanning={scanning} onScanning={setScanning} onScanned={scanned} />
      {units === null ? <p className="handheld__hint">{t('corvanto.handheld.loading')}</p> : shown.length === 0 ? <p className="handheld__hint">{t('corvanto.handheld.nothing_matches')}</p> : null}
      {shown.map((unit) => (
        <button key={unit.id} type="button" className="handheld__row" aria-label={unit.shownName} onClick={() => setOpen({ unit, packs: '', loose: '' })}>
          <span>{unit.shownName}</span>
          {unit.inKitchenMilli > 0 ? <small>{t('corvanto.handheld.in_kitchen', { qty: formatMeasure(unit.inKitchenMilli) })}</small> : null}
          <small>{unit.onHandMilli === null ? t('corvanto.handheld.not_counted') : formatMeasure(unit.onHandMilli)}</small>
        </button>
      ))}
      {open ? <CountSheet open={open} onChange={setOpen} onDone={() => { setOpen(null); reread(); }} /> : null}
    </section>
  );
}

function CountSheet({ open, onChange, onDone }: {
  open: { unit: Unit; packs: string; loose: string };
  onChange: (next: { unit: Unit; packs: string; loose: string } | null) => void;
  onDone: () => void;
}) {
  const { t } = useT();
  const { submit, busy, run } = useTill();
  const { unit, packs, loose } = open;
  const pack = unit.packMilli !== null && unit.packMilli > 0 ? unit.packMilli : null;
  const milli = countedMilli(loose, packs, pack);
  const good = typeof milli === 'number';
  const count = () =>
    void run('count', async () => {
      if (typeof milli !== 'number') return;
      const line = unit.brand !== null && unit.catalogItemId !== null && unit.id === `item:${unit.brand}:${unit.catalogItemId}`
        ? { brand: unit.brand, catalogItemId: unit.catalogItemId, qtyMilli: milli }
        : { stockUnitId: unit.id, qtyMilli: milli };
      if (await submit('inventory.count', { lines: [line] })) onDone();
    });
  return (
    <div className="handheld__sheet" role="dialog" aria-label={unit.shownName}>
      <h2>{unit.shownName}</h2>
      <p>{qtyText(unit.onHandMilli, t)}</p>
      {unit.inKitchenMilli > 0 ? <p>{t('corvanto.handheld.in_kitchen', { qty: formatMeasure(unit.inKitchenMilli) })}</p> : null}
      {pack !== null ? (
        <label className="handheld__field">
          {t('corvanto.handheld.whole_packs', { size: formatMeasure(pack) })}
          <input inputMode="numeric" value={packs} onChange={(e) => onChange({ ...open, packs: e.target.value })} />
        </label>
      ) : null}
      <label className="handheld__field">
        {pack !== null ? t('corvanto.handheld.loose') : (unit.unit ?? t('corvanto.handheld.loose'))}
        <input inputMode="decimal" value={loose} onChange={(e) => onChange({ ...open, loose: e.target.value })} onKeyDown={(e) => e.key === 'Enter' && good && count()} />
      </label>
      {good ? <p role="status">{t('corvanto.handheld.counted', { total: formatMeasure(milli) })}</p> : null}
      <div className="handheld__sheet-acts">
        <button type="button" className="till-button till-button--outline" onClick={() => onChange(null)}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!good || busy !== null} onClick={count}>{t('corvanto.handheld.count')}</button>
      </div>
    </div>
  );
}
