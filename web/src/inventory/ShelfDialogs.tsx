// The shelf's dialogs: receiving a delivery (picked or scanned), a stocktake typed from the
// counts, and tracking something new. Each keeps its lines until it is sent or closed; a refused
// send leaves it open as it was.
import { useEffect, useMemo, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { StockUnitView } from '../generated/records';
import { formatMoney, moneySettings, parseMoney } from '../format/money';
import { useT } from '../i18n/react';
import type { Submit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import { useScanner } from '../scanner/hooks';
import { readHit } from '../scanner/queue';
import { loadScanSettings, type ScanSettings } from '../scanner/settings';
import { TillDialog } from '../ui/Dialog';
import type { Shelf } from './data';
import { itemUnitId, madeToOrder, countable } from './derive';
import {
  addToLines, bumpEntry, checkLine, countLines, fieldsOf, lineSound, packUnitOf, receivePayload, resolveScan, rowCount,
  type Added, type CountEntry, type Lookup, type ReceiveLine, type WaybillForReceiving, waybillLines, waybillReference,
} from './dialogs';
import { formatQty, measureLabel, measureSymbol, offeredMeasures } from './measures';
import type { ReceivedLine } from './sheets';
import { DateField } from '../ui/DateField';
import { dateEntryFormat } from '../format/dates';

const I = 'corvanto.inventory.';

const lookup: Lookup = async (code) => {
  const answer = await commands.resolveCatalogBarcode({ barcode: code });
  if (answer.status === 'error') throw new Error('look-up failed');
  return readHit(answer.data);
};

/** The venue's scanner while the dialog is open; every scan handed to `onScan`. */
function useDialogScanner(onScan: (code: string) => void) {
  const [settings, setSettings] = useState<ScanSettings | null>(null);
  useEffect(() => {
    let live = true;
    void loadScanSettings().then((s) => live && setSettings(s), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  const latest = useRef(onScan);
  latest.current = onScan;
  // A scan typed while a field has the focus stays that field's text, rather than landing half in it.
  useScanner(settings, (code) => latest.current(code));
}

const refuse = (title: string) => showToast({ tone: 'error', title });

type Pick = { key: string; label: string; hint: string; added: Added; search: string };

function usePicks(shelf: Shelf, names: ReadonlyMap<string, string>) {
  const { t } = useT();
  return useMemo<Pick[]>(() => {
    const unitOf = new Map(shelf.units.map((u) => [u.id, u]));
    const multi = shelf.brands.length > 1;
    const items = shelf.items.map((item): Pick => {
      const unit = unitOf.get(itemUnitId(item.brand, item.id));
      return {
        key: itemUnitId(item.brand, item.id), label: item.name, hint: multi ? item.brand : '',
        added: { target: { brand: item.brand, catalogItemId: item.id }, name: names.get(itemUnitId(item.brand, item.id)) ?? item.name, unit: unit?.unit ?? 'pc', packMilli: unit?.packMilli ?? null, asPiece: false },
        search: [item.name, item.id, item.itemCode ?? '', ...item.barcodes, item.brand].join(' ').toLowerCase(),
      };
    });
    const custom = shelf.units.filter((u) => u.archivedAt === null && !u.id.startsWith('item:') && !madeToOrder(u)).map((u): Pick => ({
      key: u.id, label: names.get(u.id) ?? u.id, hint: `${t(`${I}custom_unit`)} ${measureSymbol(u.unit, t)}`.trim(),
      added: { target: { stockUnitId: u.id }, name: names.get(u.id) ?? u.id, unit: u.unit, packMilli: u.packMilli, asPiece: false },
      search: (names.get(u.id) ?? u.id).toLowerCase(),
    }));
    return [...items, ...custom];
  }, [shelf, names, t]);
}

function Picker({ picks, onPick, label }: { picks: Pick[]; onPick: (p: Pick) => void; label: string }) {
  const { t } = useT();
  const [typed, setTyped] = useState('');
  const needle = typed.trim().toLowerCase();
  const shown = needle === '' ? [] : picks.filter((p) => p.search.includes(needle)).slice(0, 8);
  return (
    <div className="stock-picker">
      <input type="search" aria-label={label} placeholder={label} value={typed} onChange={(e) => setTyped(e.target.value)} />
      {shown.length > 0 ? (
        <ul className="stock-picker__list" role="listbox" aria-label={label}>
          {shown.map((p) => (
            <li key={p.key}>
              <button type="button" role="option" aria-selected={false} className="till-button" onClick={() => { onPick(p); setTyped(''); }}>
                {p.label}{p.hint ? <span className="stock-row__meta">{p.hint}</span> : null}
              </button>
            </li>
          ))}
        </ul>
      ) : needle !== '' ? <p className="stock-row__meta">{t(`${I}nothing_found`)}</p> : null}
    </div>
  );
}

export function ReceiveDialog({ shelf, names, submit, onClose, onReceived, waybill }: {
  shelf: Shelf; names: ReadonlyMap<string, string>; submit: Submit; onClose: () => void; onReceived: (lines: ReceivedLine[], reference: string | null) => void;
  /** A waybill received at the revenue service, turned into the dialog's first lines. */
  waybill?: WaybillForReceiving | null;
}) {
  const { t } = useT();
  const fields = fieldsOf(shelf.switches.fields);
  const [lines, setLines] = useState<ReceiveLine[]>([]);
  const [reference, setReference] = useState(waybill ? waybillReference(waybill) : '');
  const [sending, setSending] = useState(false);
  const [fromWaybill, setFromWaybill] = useState<{ matched: number; unmatched: string[] } | null>(null);
  const picks = usePicks(shelf, names);
  useEffect(() => {
    if (!waybill) return;
    let live = true;
    const addedFor = (brand: string, itemId: string) => picks.find((p) => p.key === itemUnitId(brand, itemId))?.added ?? null;
    void waybillLines(waybill, lookup, addedFor, fields, moneySettings().digits).then(({ lines: made, unmatched }) => {
      if (!live) return;
      setLines(made);
      setFromWaybill({ matched: made.length, unmatched });
    });
    return () => {
      live = false;
    };
  }, [waybill]);
  const add = (added: Added) => setLines((now) => addToLines(now, added, fields));
  useDialogScanner((code) => {
    void resolveScan(code, lookup).then((hit) => {
      if (hit.kind === 'ambiguous') return refuse(t(`${I}scan_ambiguous`));
      if (hit.kind === 'failed') return refuse(t(`${I}scan_failed`));
      if (hit.kind === 'one') {
        const pick = picks.find((p) => p.key === itemUnitId(hit.brand, hit.itemId));
        if (!pick) return refuse(t(`${I}scan_failed`));
        return add({ ...pick.added, asPiece: true, lot: hit.lot, expiry: hit.expiry });
      }
      const packUnit = packUnitOf(shelf.units, hit.codes);
      if (!packUnit) return refuse(t(`${I}scan_unknown`));
      const target = packUnit.brand !== null && packUnit.catalogItemId !== null && packUnit.id.startsWith('item:')
        ? { brand: packUnit.brand, catalogItemId: packUnit.catalogItemId } : { stockUnitId: packUnit.id };
      add({ target, name: names.get(packUnit.id) ?? packUnit.id, unit: packUnit.unit, packMilli: packUnit.packMilli, asPiece: false });
    });
  });
  const payload = receivePayload(lines, fields, reference, (text) => parseMoney(text));
  const change = (key: string, patch: Partial<ReceiveLine>) => setLines((now) => now.map((l) => (l.key === key ? { ...l, ...patch } : l)));
  const send = async () => {
    if (!payload) return;
    setSending(true);
    const done = await submit('inventory.receive', payload, t(`${I}receive.title`));
    setSending(false);
    if (!done) return;
    const received: ReceivedLine[] = lines.map((l, i) => {
      const sent = payload.lines[i]!;
      const cost = sent.unitCostMinor;
      return { name: l.name, unit: l.unit, qtyMilli: sent.qtyMilli, cost: cost === undefined || cost === null ? null : formatMoney(cost), lot: sent.lot ?? null, expiresAt: sent.expiresAt ?? null };
    });
    onReceived(received, reference.trim() || null);
  };
  return (
    <TillDialog title={t(`${I}receive.title`)} onClose={onClose} wide footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!payload || sending} onClick={() => void send()}>
          {lines.length === 0 ? t(`${I}receive.send_none`) : t(`${I}receive.send`, { count: lines.length })}
        </button>
      </>
    }>
      {waybill && fromWaybill ? (
        <div className="stock-panel" role="status">
          <p>{t(`${I}receive.waybill_matched`, { matched: fromWaybill.matched, count: waybill.lines.length })}</p>
          {fromWaybill.unmatched.length > 0 ? <p>{t(`${I}receive.waybill_unmatched`, { names: fromWaybill.unmatched.join(', ') })}</p> : null}
          {waybill.simulated ? <p className="stock-warning">{t(`${I}receive.waybill_simulated`)}</p> : null}
        </div>
      ) : null}
      <Picker picks={picks} onPick={(p) => add(p.added)} label={t(`${I}receive.pick`)} />
      <p className="stock-row__meta">{t(`${I}receive.scan_hint`)}</p>
      <ul className="stock-lines">
        {lines.map((line) => {
          const check = checkLine(line, fields, (text) => parseMoney(text));
          const problem = check.qtyMilli !== null && !lineSound(check);
          return (
            <li key={line.key} className="stock-line" aria-label={line.name}>
              <span className="stock-line__name">{line.name}</span>
              <input aria-label={t(`${I}receive.qty`, { name: line.name })} inputMode="decimal" value={line.qty} onChange={(e) => change(line.key, { qty: e.target.value })} />
              {line.packMilli !== null ? (
                <select aria-label={t(`${I}receive.counting`, { name: line.name })} value={line.inPacks ? 'packs' : 'pieces'} onChange={(e) => change(line.key, { inPacks: e.target.value === 'packs' })}>
                  <option value="pieces">{measureLabel(line.unit, t)}</option>
                  <option value="packs">{t(`${I}receive.packs_of`, { size: formatQty(line.packMilli, line.unit, t) })}</option>
                </select>
              ) : <span>{measureSymbol(line.unit, t)}</span>}
              {fields.cost ? <input aria-label={t(`${I}receive.cost`, { name: line.name })} inputMode="decimal" value={line.cost} onChange={(e) => change(line.key, { cost: e.target.value })} /> : null}
              {fields.lot ? <input aria-label={t(`${I}receive.lot`, { name: line.name })} value={line.lot} onChange={(e) => change(line.key, { lot: e.target.value })} /> : null}
              {fields.expiry ? <DateField optional rawWhenInvalid aria-label={t(`${I}receive.expiry`, { name: line.name })} value={line.expiry} onChange={(day) => change(line.key, { expiry: day })} /> : null}
              <button type="button" className="till-button" aria-label={t(`${I}receive.remove`, { name: line.name })} onClick={() => setLines((now) => now.filter((l) => l.key !== line.key))}>×</button>
              {problem ? <p className="stock-warning">{t(`${I}receive.line_problem`, { format: dateEntryFormat() })}</p> : null}
            </li>
          );
        })}
      </ul>
      <label className="stock-field">
        <span>{t(`${I}receive.reference`)}</span>
        <input value={reference} onChange={(e) => setReference(e.target.value)} />
      </label>
    </TillDialog>
  );
}

export function StocktakeDialog({ shelf, names, submit, onClose }: { shelf: Shelf; names: ReadonlyMap<string, string>; submit: Submit; onClose: () => void }) {
  const { t } = useT();
  const units = countable(shelf.units);
  const [entries, setEntries] = useState<Record<string, CountEntry>>({});
  const [search, setSearch] = useState('');
  const [sending, setSending] = useState(false);
  const bump = (u: StockUnitView, pack: boolean) => setEntries((now) => ({ ...now, [u.id]: bumpEntry(now[u.id], pack) }));
  useDialogScanner((code) => {
    void resolveScan(code, lookup).then((hit) => {
      if (hit.kind === 'ambiguous') return refuse(t(`${I}scan_ambiguous`));
      if (hit.kind === 'failed') return refuse(t(`${I}scan_failed`));
      if (hit.kind === 'one') {
        const u = units.find((x) => x.id === itemUnitId(hit.brand, hit.itemId));
        return u ? bump(u, false) : refuse(t(`${I}stocktake.not_tracked`));
      }
      const u = packUnitOf(units, hit.codes);
      return u ? bump(u, true) : refuse(t(`${I}scan_unknown`));
    });
  });
  const lines = countLines(units, entries);
  const counted = units.filter((u) => { const c = rowCount(entries[u.id], u.packMilli); return c !== null && c !== 'bad'; }).length;
  const needle = search.trim().toLowerCase();
  const shown = needle === '' ? units : units.filter((u) => (names.get(u.id) ?? u.id).toLowerCase().includes(needle));
  const set = (id: string, patch: Partial<CountEntry>) => setEntries((now) => ({ ...now, [id]: { packs: '', loose: '', ...now[id], ...patch } }));
  const send = async () => {
    if (!lines) return;
    setSending(true);
    const done = await submit('inventory.count', { lines }, t(`${I}stocktake.title`));
    setSending(false);
    if (done) onClose();
  };
  return (
    <TillDialog title={t(`${I}stocktake.title`)} onClose={onClose} wide footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!lines || sending} onClick={() => void send()}>{t(`${I}stocktake.save`, { count: counted })}</button>
      </>
    }>
      <p className="stock-row__meta">{t(`${I}stocktake.hint`)}</p>
      {units.length > 8 ? <input type="search" aria-label={t(`${I}search`)} placeholder={t(`${I}search`)} value={search} onChange={(e) => setSearch(e.target.value)} /> : null}
      <ul className="stock-lines">
        {shown.map((u) => {
          const name = names.get(u.id) ?? u.id;
          const entry = entries[u.id];
          const bad = rowCount(entry, u.packMilli) === 'bad';
          return (
            <li key={u.id} className="stock-line" aria-label={name}>
              <span className="stock-line__name">{name}</span>
              <span className="stock-row__meta">{u.onHandMilli === null ? t(`${I}not_counted_yet`) : formatQty(u.onHandMilli, u.unit, t)}</span>
              {u.packMilli !== null && u.packMilli > 0 ? (
                <input aria-label={t(`${I}stocktake.packs`, { name, size: formatQty(u.packMilli, u.unit, t) })} inputMode="numeric" value={entry?.packs ?? ''} onChange={(e) => set(u.id, { packs: e.target.value })} />
              ) : null}
              <input aria-label={t(`${I}stocktake.loose`, { name })} inputMode="decimal" value={entry?.loose ?? ''} onChange={(e) => set(u.id, { loose: e.target.value })} />
              <span>{measureSymbol(u.unit, t)}</span>
              {bad ? <span className="stock-warning">{t(`${I}stocktake.bad`)}</span> : null}
              {u.inKitchenMilli > 0 ? <p className="stock-row__meta">{t(`${I}stocktake.in_kitchen`, { qty: formatQty(u.inKitchenMilli, u.unit, t) })}</p> : null}
            </li>
          );
        })}
      </ul>
    </TillDialog>
  );
}

export function TrackDialog({ shelf, submit, onClose }: { shelf: Shelf; submit: Submit; onClose: () => void }) {
  const { t } = useT();
  const [kind, setKind] = useState<'product' | 'name'>('product');
  const [picked, setPicked] = useState<{ brand: string; id: string; name: string } | null>(null);
  const [name, setName] = useState('');
  const [measure, setMeasure] = useState('');
  const [sending, setSending] = useState(false);
  const tracked = picked !== null && shelf.units.some((u) => u.id === itemUnitId(picked.brand, picked.id) && u.archivedAt === null);
  const picks = shelf.items.map((item) => ({ key: itemUnitId(item.brand, item.id), label: item.name, hint: shelf.brands.length > 1 ? item.brand : '', search: `${item.name} ${item.id} ${item.itemCode ?? ''} ${item.barcodes.join(' ')}`.toLowerCase(),
    added: { target: { brand: item.brand, catalogItemId: item.id }, name: item.name, unit: null, packMilli: null, asPiece: false } }));
  const ready = kind === 'product' ? picked !== null && !tracked : name.trim() !== '';
  const send = async () => {
    if (!ready) return;
    const base = kind === 'product' && picked ? { brand: picked.brand, catalogItemId: picked.id } : { name: name.trim() };
    const payload = measure.trim() === '' ? base : { ...base, unit: measure.trim() };
    setSending(true);
    const done = await submit('inventory.track', payload, t(`${I}track.title`));
    setSending(false);
    if (done) onClose();
  };
  return (
    <TillDialog title={t(`${I}track.title`)} onClose={onClose} footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!ready || sending} onClick={() => void send()}>{t(`${I}track.confirm`)}</button>
      </>
    }>
      <div role="radiogroup" className="stock-cuts">
        <label><input type="radio" name="track-kind" checked={kind === 'product'} onChange={() => setKind('product')} /> {t(`${I}track.product`)}</label>
        <label><input type="radio" name="track-kind" checked={kind === 'name'} onChange={() => setKind('name')} /> {t(`${I}track.by_name`)}</label>
      </div>
      {kind === 'product' ? (
        <>
          <Picker picks={picks} label={t(`${I}receive.pick`)} onPick={(p) => setPicked({ brand: 'brand' in p.added.target ? p.added.target.brand : '', id: 'catalogItemId' in p.added.target ? p.added.target.catalogItemId : '', name: p.label })} />
          {picked ? <p>{picked.name}{tracked ? ` — ${t(`${I}track.already`)}` : ''}</p> : null}
        </>
      ) : (
        <label className="stock-field"><span>{t(`${I}track.name`)}</span><input value={name} onChange={(e) => setName(e.target.value)} /></label>
      )}
      <label className="stock-field">
        <span>{t(`${I}track.measure`)}</span>
        <select value={measure} onChange={(e) => setMeasure(e.target.value)}>
          <option value="">{measureLabel('', t)}</option>
          {offeredMeasures(shelf.switches.catalogMeasures, shelf.switches.country).map((w) => <option key={w} value={w}>{measureLabel(w, t)}</option>)}
        </select>
      </label>
    </TillDialog>
  );
}

