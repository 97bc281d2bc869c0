// The shelf: every stock unit with what is on hand, reserved and free, cut and grouped to find
// what needs attention, and the acts on the shelf as a whole: receiving, a stocktake, tracking
// something new and the two paper documents.
import { memo, useCallback, useEffect, useMemo, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

import type { StockUnitView } from '../generated/records';
import { formatBusinessDate, formatDateOnly } from '../format/dates';
import { useT } from '../i18n/react';
import { useLoader } from '../loader';
import { LoadFailedNotice } from '../notices';
import { onAnyEvent } from '../platform/client';
import { useCommandSubmit } from '../staff/commands';
import { useDeviceId } from '../platform/device';
import { member } from '../platform/guards';
import { holdsPermission, permissionsKnown, useStaffState } from '../staff/state';
import { readBegunNow, readShelf, localToday, touchesStock, type Shelf } from './data';
import {
  available, catalogUsage, cutCounts, CUTS, displayName, groupRows, inCut, isActive, isExpiring, isProduct, itemsByUnit, madeToOrder,
  matchesSearch, needsOrdering, partCount, reorderSuggestion, shelfLines, type Cut, type Grouping, type ShelfLine, type Usage,
} from './derive';
import { formatQty } from './measures';
import { ScrollingTable, type DrawnRow } from '../ui/ScrollingTable';
import { isWaybillForReceiving, type WaybillForReceiving } from './dialogs';
import { ReceiveDialog, StocktakeDialog, TrackDialog } from './ShelfDialogs';
import { SheetDialog } from './SheetDialog';
import { countSheet, goodsReceivedNote, type ReceivedLine } from './sheets';
import '../ui/stock-pages.css';
import { rootRem } from '../ui/rem';

const I = 'corvanto.inventory.';
const GROUPINGS: readonly Grouping[] = ['none', 'section', 'location'];

/** The title and panel of a page that may not be shown; null when it may. */
export function useStockGate(shelfRead: boolean, inventoryOn: boolean | null): JSX.Element | null {
  const { t } = useT();
  const staff = useStaffState();
  if (!permissionsKnown(staff) || inventoryOn === null) return <main className="stock-page" />;
  if (!holdsPermission('inventory.read', staff)) return <main className="stock-page"><h1>{t(`${I}title`)}</h1><p className="stock-panel">{t(`${I}not_yours`)}</p></main>;
  if (!inventoryOn && shelfRead) return <main className="stock-page"><h1>{t(`${I}title`)}</h1><p className="stock-panel">{t(`${I}module_off`)}</p></main>;
  return null;
}

type Open = null | 'receive' | 'stocktake' | 'track' | 'sheet' | { waybill: WaybillForReceiving } | { received: ReceivedLine[]; reference: string | null };

export function ShelfPage() {
  const { t } = useT();
  const navigate = useNavigate();
  const staff = useStaffState();
  const deviceId = useDeviceId();
  // The shelf is the loader's own answer, drawn in the render its answer makes, not one later; its
  // read begins in this first render.
  const [readNow] = useState(() => readBegunNow(readShelf));
  const read = useLoader(readNow, 'inventory shelf');
  const shelf: Shelf | null = read.data ?? null;
  const { submit, approvalUi } = useCommandSubmit(deviceId, async () => read.reload());
  useEffect(() => onAnyEvent((event) => (event === null || touchesStock(event.type)) && read.reload()), [read.reload]);
  const [cut, setCut] = useState<Cut>('all');
  const [search, setSearch] = useState('');
  const [grouping, setGrouping] = useState<Grouping>('none');
  const [open, setOpen] = useState<Open>(null);
  const [more, setMore] = useState(false);
  const today = localToday();
  // A waybill the revenue-service screen handed over opens the receive dialog once, with its lines.
  const location = useLocation();
  useEffect(() => {
    const handed = member(location.state, 'receiveWaybill');
    if (!isWaybillForReceiving(handed)) return;
    navigate(location.pathname, { replace: true, state: null });
    setOpen({ waybill: handed });
  }, [location.state]);

  const derived = useMemo(() => {
    if (!shelf) return null;
    const byUnit = itemsByUnit(shelf.items);
    const uses = catalogUsage(shelf.items);
    const names = new Map(shelf.units.map((u) => [u.id, displayName(u, byUnit)]));
    return { byUnit, uses, names, counts: cutCounts(shelf.units, today), active: shelf.units.filter(isActive) };
  }, [shelf, today]);
  // What the table lists, worked out again only when the shelf, the day or the cut, search or
  // grouping chosen changes: not on a render for a dialog or a menu.
  const effectiveGrouping: Grouping = grouping === 'location' && !shelf?.switches.locations ? 'none' : grouping;
  const lines = useMemo(() => {
    if (!shelf || !derived) return [];
    const { switches } = shelf;
    const rows = shelf.units.filter((u) => inCut(cut, u, today) && matchesSearch(u, derived.names.get(u.id) ?? u.id, search, switches.locations));
    const groups = groupRows(rows, effectiveGrouping, (u) =>
      effectiveGrouping === 'section' ? derived.byUnit.get(u.id)?.sectionTitle ?? null : effectiveGrouping === 'location' ? (u.location?.trim() || null) : null);
    return shelfLines(groups, effectiveGrouping);
  }, [shelf, derived, cut, search, effectiveGrouping, today]);
  const openUnit = useCallback((id: string) => navigate(`/inventory/${encodeURIComponent(id)}`), [navigate]);

  const gate = useStockGate(true, shelf ? shelf.switches.inventory : read.status === 'failed' ? false : null);
  if (read.status === 'failed' && !shelf) return <main className="stock-page"><h1>{t(`${I}title`)}</h1><LoadFailedNotice title={t(`${I}read_failed`)} detail={read.error} onRetry={read.reload} /></main>;
  if (gate) return gate;
  if (!shelf || !derived) return <main className="stock-page" />;
  const writes = holdsPermission('inventory.write', staff);
  const { switches } = shelf;
  const nameOf = (u: StockUnitView) => derived.names.get(u.id) ?? u.id;
  const { active } = derived;
  const manyBrands = shelf.brands.length > 1;
  const groupName = (key: string | null) =>
    key ?? t(effectiveGrouping === 'section' ? `${I}group_not_in_catalog` : `${I}group_no_location`);

  return (
    <main className="stock-page stock-page--shelf">
      <header className="stock-page__head">
        <h1>{t(`${I}title`)}</h1>
        {writes ? (
          <div className="stock-page__actions">
            <button type="button" className="till-button" disabled={active.length === 0} onClick={() => setOpen('stocktake')}>{t(`${I}stocktake_button`)}</button>
            <button type="button" className="till-button till-button--primary" onClick={() => setOpen('receive')}>{t(`${I}receive_button`)}</button>
            <div className="stock-menu">
              <button type="button" className="till-button" aria-haspopup="menu" aria-expanded={more} onClick={() => setMore(!more)}>{t(`${I}more`)}</button>
              {more ? (
                <div role="menu" className="stock-menu__list">
                  <button type="button" role="menuitem" className="till-button" onClick={() => { setMore(false); setOpen('track'); }}>{t(`${I}track_button`)}</button>
                  <button type="button" role="menuitem" className="till-button" disabled={active.length === 0} onClick={() => { setMore(false); setOpen('sheet'); }}>{t(`${I}count_sheet_button`)}</button>
                </div>
              ) : null}
            </div>
          </div>
        ) : null}
      </header>
      {read.status === 'ok' && read.stale ? <p role="status" className="stock-warning">{t(`${I}stale`)}</p> : null}
      {shelf.units.length === 0 ? (
        <section className="stock-panel">
          {writes ? <><p>{t(`${I}empty_offer`)}</p><button type="button" className="till-button" onClick={() => setOpen('track')}>{t(`${I}track_button`)}</button></> : <p>{t(`${I}empty_plain`)}</p>}
        </section>
      ) : (
        <>
          <div className="stock-cuts" role="group" aria-label={t(`${I}cuts`)}>
            {CUTS.map((c) => (
              <button key={c} type="button" className={c === cut ? 'till-button till-button--primary' : 'till-button'} aria-pressed={c === cut} onClick={() => setCut(c)}>
                {t(`${I}cut_${c}`, { count: derived.counts[c] })}
              </button>
            ))}
          </div>
          <div className="stock-tools">
            <input type="search" className="stock-search" aria-label={t(`${I}search`)} placeholder={t(`${I}search`)} value={search} onChange={(e) => setSearch(e.target.value)} />
            <label className="stock-tools__group">
              <span>{t(`${I}group_by`)}</span>
              <select value={effectiveGrouping} onChange={(e) => setGrouping(GROUPINGS.find((g) => g === e.target.value) ?? 'none')}>
                <option value="none">{t(`${I}group_none`)}</option>
                <option value="section">{t(`${I}group_section`)}</option>
                {switches.locations ? <option value="location">{t(`${I}group_location`)}</option> : null}
              </select>
            </label>
          </div>
          {lines.length === 0 ? <p className="stock-panel">{t(`${I}nothing_in_cut`)}</p> : null}
          {lines.length === 0 ? null : (
            <ShelfList lines={lines} groupName={groupName}
              shows={(u) => ({ brand: manyBrands ? u.brand : null, location: switches.locations && effectiveGrouping !== 'location' ? u.location : null })}
              renderUnit={(u, shown, drawn) => (
                <ShelfRow unit={u} name={nameOf(u)} uses={derived.uses.get(u.id)} today={today} brand={shown.brand} location={shown.location} drawn={drawn}
                  onOpen={openUnit} />
              )} />
          )}
        </>
      )}
      {open === 'receive' || (typeof open === 'object' && open !== null && 'waybill' in open) ? (
        <ReceiveDialog shelf={shelf} names={derived.names} submit={submit} onClose={() => setOpen(null)} onReceived={(received, reference) => setOpen({ received, reference })}
          waybill={typeof open === 'object' && open !== null && 'waybill' in open ? open.waybill : null} />
      ) : null}
      {open === 'stocktake' ? <StocktakeDialog shelf={shelf} names={derived.names} submit={submit} onClose={() => setOpen(null)} /> : null}
      {open === 'track' ? <TrackDialog shelf={shelf} submit={submit} onClose={() => setOpen(null)} /> : null}
      {open === 'sheet' ? <SheetDialog title={t(`${I}count_sheet_button`)} baseName="count-sheet" build={(ctx) => countSheet(shelf.units, nameOf, ctx)} onClose={() => setOpen(null)} /> : null}
      {open !== null && typeof open === 'object' && 'received' in open ? <ReceivedToast lines={open.received} reference={open.reference} onClose={() => setOpen(null)} /> : null}
      {approvalUi}
    </main>
  );
}

function ReceivedToast({ lines, reference, onClose }: { lines: ReceivedLine[]; reference: string | null; onClose: () => void }) {
  const { t } = useT();
  const [note, setNote] = useState(false);
  if (note) return <SheetDialog title={t(`${I}grn_button`)} baseName="goods-received" build={(ctx) => goodsReceivedNote(lines, reference, ctx)} onClose={onClose} />;
  return (
    <div className="stock-toast" role="status">
      <span>{t(`${I}received_toast`, { count: lines.length })}</span>
      <button type="button" className="till-button" onClick={() => setNote(true)}>{t(`${I}grn_button`)}</button>
      <button type="button" className="till-button" aria-label={t('common.close')} onClick={onClose}>×</button>
    </div>
  );
}
/** What a shelf row shows beside the unit's own facts: its brand and place, or null. */
export type RowShows = { brand: string | null; location: string | null };

/** How many lines a shelf row shows under its name (its brand, place, order, archiving and expiry). */
export function metaLines(u: StockUnitView, shows: RowShows): number {
  return [shows.brand, shows.location, isActive(u) && needsOrdering(u), u.archivedAt, u.nextExpiry].filter(Boolean).length;
}

// The heights the rows are laid out at (ui/stock-pages.css), so that a screenful drawn at its guess is
// measured at it and not drawn again: a row's padding (0.5rem above and below), the name's 48 px
// line, 1.25rem for each line under it and its 1 px rule; a heading's padding (1rem and 0.5rem),
// its 1.5rem line and its rule. A row whose text wraps is taller, and measured.
export const rowHeight = (lines: number, rem: number) => Math.round(rem + 48 + 1 + lines * 1.25 * rem);
export const headingHeight = (rem: number) => Math.round(3 * rem + 1);

/** The shelf's one table: only its rows scroll, the group headings are rows of it. */
function ShelfList({ lines, groupName, shows, renderUnit }: {
  lines: ShelfLine<StockUnitView>[]; groupName: (key: string | null) => string; shows: (u: StockUnitView) => RowShows;
  renderUnit: (u: StockUnitView, shown: RowShows, drawn: DrawnRow) => JSX.Element;
}) {
  const { t } = useT();
  const columns = useMemo(() => [
    { heading: t(`${I}col_item`) },
    { heading: t(`${I}col_on_hand`), width: '9rem', numeric: true },
    { heading: t(`${I}col_reserved`), width: '8rem', numeric: true },
    { heading: t(`${I}col_available`), width: '9rem', numeric: true },
  ], [t]);
  const rem = rootRem();
  return (
    <ScrollingTable label={t(`${I}title`)} className="stock-scroller--shelf" columns={columns} rows={lines}
      rowKey={(line) => (line.kind === 'row' ? line.row.id : `group:${line.key ?? ''}`)}
      estimate={(line) => (line.kind === 'row' ? rowHeight(metaLines(line.row, shows(line.row)), rem) : headingHeight(rem))}
      renderRow={(line, drawn) => line.kind === 'row' ? renderUnit(line.row, shows(line.row), drawn) : (
        <tr {...drawn} className="stock-table__group">
          <th colSpan={4} scope="colgroup">{t(`${I}group_heading`, { name: groupName(line.key), count: line.count })}</th>
        </tr>
      )} />
  );
}

type ShelfRowProps = {
  unit: StockUnitView; name: string; uses: Usage[] | undefined; today: string; brand: string | null; location: string | null; drawn: DrawnRow;
  /** Opens a unit's page, by its id. */
  onOpen: (id: string) => void;
};

// A row is drawn again only when what it shows changes: a render of the page for a dialog, a
// menu or a row scrolled in leaves the drawn rows as they are.
const sameRow = (a: ShelfRowProps, b: ShelfRowProps) =>
  a.unit === b.unit && a.name === b.name && a.uses === b.uses && a.today === b.today && a.brand === b.brand && a.location === b.location &&
  a.onOpen === b.onOpen && a.drawn['data-index'] === b.drawn['data-index'] && a.drawn.ref === b.drawn.ref;

export const ShelfRow = memo(function ShelfRow({ unit: u, name, uses, today, brand, location, drawn, onOpen: openUnit }: ShelfRowProps) {
  const onOpen = () => openUnit(u.id);
  const { t } = useT();
  const free = available(u);
  const parts = partCount(uses);
  const suggestion = isActive(u) && needsOrdering(u) ? reorderSuggestion(u) : null;
  let orderLine: string | null = null;
  if (isActive(u) && needsOrdering(u)) {
    if (!suggestion) orderLine = t(`${I}at_reorder_point`);
    else if (suggestion.packs !== null && suggestion.packMilli !== null)
      orderLine = t(suggestion.packs === 1 ? `${I}order_to_par_pack` : `${I}order_to_par_packs`, { qty: formatQty(suggestion.qtyMilli, u.unit, t), count: suggestion.packs, size: formatQty(suggestion.packMilli, null, t) });
    else orderLine = t(`${I}order_to_par`, { qty: formatQty(suggestion.qtyMilli, u.unit, t) });
  }
  return (
    <tr {...drawn} className="stock-row" onClick={onOpen}>
      <th scope="row">
        <a href={`/inventory/${encodeURIComponent(u.id)}`} onClick={(e) => { e.preventDefault(); onOpen(); }} className="stock-row__name">{name}</a>
        {isProduct(uses) ? <span className="stock-chip">{t(`${I}chip_product`)}</span> : null}
        {parts > 0 ? <span className="stock-chip stock-chip--muted">{t(`${I}in_products`, { count: parts })}</span> : null}
        {brand ? <span className="stock-row__meta">{brand}</span> : null}
        {location ? <span className="stock-row__meta">{location}</span> : null}
        {orderLine ? <span className="stock-row__order">{orderLine}</span> : null}
        {u.archivedAt ? <span className="stock-row__meta">{t(`${I}archived_since`, { date: formatDateOnly(u.archivedAt) })}</span> : null}
        {u.nextExpiry ? <span className={isExpiring(u, today) ? 'stock-row__meta stock-warning' : 'stock-row__meta'}>{t(`${I}best_before`, { date: formatBusinessDate(u.nextExpiry.slice(0, 10)) })}</span> : null}
      </th>
      <td className="num">{madeToOrder(u) ? t(`${I}made_to_order`) : u.onHandMilli === null ? t(`${I}not_counted_yet`) : formatQty(u.onHandMilli, u.unit, t)}</td>
      <td className="num">{u.reservedMilli === 0 ? '—' : formatQty(u.reservedMilli, u.unit, t)}</td>
      <td className={free !== null && free <= 0 ? 'num stock-warning' : 'num'}>{free === null ? '—' : formatQty(free, u.unit, t)}</td>
    </tr>
  );
}, sameRow);
