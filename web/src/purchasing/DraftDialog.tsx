// A draft order: its supplier, reference, note and lines, found by name among the stock units or
// added at once for everything that needs reordering.
import { useMemo, useState } from 'react';

import { formatMoneyIn } from '../format/money';
import type { PurchaseLine, PurchaseOrder, StockUnitView, Supplier } from '../generated/records';
import { useT } from '../i18n/react';
import { formatQty } from '../inventory';
import type { Submit } from '../staff/commands';
import { TillDialog } from '../ui/Dialog';
import { activeSuppliers, lineTotal, MAX_LINES, orderable, reorderNeed, searchUnits } from './book';
import { figureText } from './document';
import { LineDialog, type LineValue } from './LineDialog';

const D = 'corvanto.purchasing.draft.';

type Draft = { id: string; revision: number; supplierId: string; reference: string; note: string; lines: PurchaseLine[] };

/** A new line for a unit: one pack, or one unit without a pack size. */
export function lineFor(unit: StockUnitView, name: string, qtyMilli?: number): PurchaseLine {
  const pack = unit.packMilli !== null && unit.packMilli > 0 ? unit.packMilli : null;
  return {
    id: crypto.randomUUID(), stockUnitId: unit.id, name, supplierSku: null, measure: unit.unit, qtyMilli: qtyMilli ?? pack ?? 1000,
    packMilli: unit.packMilli, unitCostMinor: null, packCostMinor: null,
  };
}

/** A line for every orderable unit that needs reordering and is not on the draft yet. */
export function reorderLines(units: readonly StockUnitView[], nameOf: (u: StockUnitView) => string, onDraft: readonly Pick<PurchaseLine, 'stockUnitId'>[]): PurchaseLine[] {
  const there = new Set(onDraft.map((l) => l.stockUnitId));
  return units.flatMap((u) => {
    if (!orderable(u) || there.has(u.id)) return [];
    const need = reorderNeed(u);
    return need === null ? [] : [lineFor(u, nameOf(u), need)];
  });
}

export function DraftDialog({ order, suppliers, units, nameOf, currency, seesCosts, managed, submit, onClose }: {
  order: PurchaseOrder | null;
  suppliers: readonly Supplier[];
  units: readonly StockUnitView[];
  nameOf: (u: StockUnitView) => string;
  currency: string;
  seesCosts: boolean;
  managed: boolean;
  submit: Submit;
  onClose: () => void;
}) {
  const { t } = useT();
  const choosable = activeSuppliers(suppliers);
  const [draft, setDraft] = useState<Draft>(() => order
    ? { id: order.id, revision: order.revision, supplierId: order.supplier.id, reference: order.reference, note: order.note, lines: order.lines }
    : { id: crypto.randomUUID(), revision: 0, supplierId: choosable[0]?.id ?? '', reference: '', note: '', lines: [] });
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const found = useMemo(() => (search.trim() === '' ? [] : searchUnits(units, nameOf, search)), [units, nameOf, search]);
  const supplierOk = choosable.some((s) => s.id === draft.supplierId);
  const savable = supplierOk && draft.lines.length >= 1 && draft.lines.length <= MAX_LINES;
  const addLines = (lines: PurchaseLine[]) => setDraft((d) => ({ ...d, lines: [...d.lines, ...lines] }));
  const addReorder = () => {
    const lines = reorderLines(units, nameOf, draft.lines);
    setNotice(lines.length === 0 ? t(`${D}nothing_to_reorder`) : null);
    addLines(lines);
  };
  const save = async () => {
    setBusy(true);
    const saved = await submit('purchasing.order_save', {
      id: draft.id, expectedRevision: draft.revision, supplierId: draft.supplierId, reference: draft.reference, note: draft.note, lines: draft.lines,
    }, t(`${D}save`));
    setBusy(false);
    if (saved) onClose();
  };
  const edited = draft.lines.find((l) => l.id === editing);
  const setLine = (id: string, value: LineValue) => setDraft((d) => ({ ...d, lines: d.lines.map((l) => (l.id === id ? { ...l, ...value } : l)) }));
  const title = order ? `${D}title_edit` : managed ? `${D}title_new_request` : `${D}title_new`;
  return (
    <TillDialog title={t(title)} onClose={onClose} wide footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!savable || busy} onClick={() => void save()}>{t(`${D}save`)}</button>
      </>
    }>
      <label className="stock-field">
        <span>{t(`${D}supplier`)}</span>
        <select value={draft.supplierId} onChange={(e) => setDraft({ ...draft, supplierId: e.target.value })}>
          {supplierOk ? null : <option value={draft.supplierId}>—</option>}
          {choosable.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
        </select>
      </label>
      <div className="stock-span">
        <label className="stock-field"><span>{t(`${D}reference`)}</span><input type="text" autoComplete="off" value={draft.reference} onChange={(e) => setDraft({ ...draft, reference: e.target.value })} /></label>
        <label className="stock-field"><span>{t(`${D}note`)}</span><input type="text" autoComplete="off" value={draft.note} onChange={(e) => setDraft({ ...draft, note: e.target.value })} /></label>
      </div>
      <section role="region" className="stock-section" aria-label={t(`${D}lines`)}>
        <h3>{t(`${D}lines`)}</h3>
        {draft.lines.length === 0 ? <p>{t(`${D}no_lines`)}</p> : (
          <ul className="stock-lines">
            {draft.lines.map((l) => (
              <li key={l.id} className="stock-line" aria-label={l.name}>
                <span className="stock-line__name">{l.name}</span>
                <span>{formatQty(l.qtyMilli, l.measure, t)}</span>
                {seesCosts ? <span>{figureText(lineTotal(l), currency, { t, seesCosts, money: formatMoneyIn })}</span> : null}
                <button type="button" className="till-button" onClick={() => setEditing(l.id)}>{t(`${D}change`)}</button>
                <button type="button" className="till-button" onClick={() => setDraft((d) => ({ ...d, lines: d.lines.filter((x) => x.id !== l.id) }))}>{t(`${D}remove`)}</button>
              </li>
            ))}
          </ul>
        )}
        {draft.lines.length > MAX_LINES ? <p role="alert" className="stock-warning">{t(`${D}too_many`)}</p> : null}
        <button type="button" className="till-button" onClick={addReorder}>{t(`${D}add_reorder`)}</button>
        {notice ? <p role="status">{notice}</p> : null}
        <div className="stock-picker">
          <input type="search" aria-label={t(`${D}search`)} placeholder={t(`${D}search`)} value={search} onChange={(e) => setSearch(e.target.value)} />
          {found.length > 0 ? (
            <ul className="stock-picker__list">
              {found.map((u) => (
                <li key={u.id}>
                  <button type="button" className="till-button" onClick={() => { addLines([lineFor(u, nameOf(u))]); setSearch(''); }}>
                    {t(`${D}add`)}: {nameOf(u)}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
        </div>
      </section>
      {edited ? (
        <LineDialog name={edited.name} measure={edited.measure} start={edited} currency={currency} withCost={seesCosts} withSku
          onDone={(value) => { setLine(edited.id, value); setEditing(null); }} onClose={() => setEditing(null)} />
      ) : null}
    </TillDialog>
  );
}
