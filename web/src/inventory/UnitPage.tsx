// One stock unit: its figures, where its number came from (the ledger, each row with the balance
// after it), who holds it, what it is made of and what sells it, and the acts on it alone.
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';

import { commands } from '../generated/bindings';
import type { StockMovementView, StockReservationView, StockSaleView, StockUnitView } from '../generated/records';
import { formatBusinessDate, formatDateOnly, formatTimeOnly } from '../format/dates';
import { formatMoney, moneySettings, parseMoney } from '../format/money';
import { useT } from '../i18n/react';
import { useLoader } from '../loader';
import { LoadFailedNotice } from '../notices';
import { onAnyEvent } from '../platform/client';
import { useCommandSubmit, type Submit } from '../staff/commands';
import { useDeviceId } from '../platform/device';
import { unwrapResult } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { holdsPermission, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { readBegunNow, readShelf, touchesStock, type Shelf } from './data';
import { available, catalogUsage, costShown, countable, displayName, isActive, isProduct, itemsByUnit, madeToOrder, partCount } from './derive';
import { detailChanges, isCalendarDate } from './dialogs';
import {
  buildLedger, chartBounds, CHART_RANGES, componentTaken, countedOver, firstCustomSpan, hasLots, levelPoints, lots, moveSpanEnd, pace, PACE_DAYS,
  type ChartRange, type LedgerRow, type Span,
} from './ledger';
import { costMinor, formatQty, measureLabel, offeredMeasures, parseQty, qtyDigits } from './measures';
import { ScrollingTable, type DrawnRow } from '../ui/ScrollingTable';
import { useStockGate } from './ShelfPage';
import '../ui/stock-pages.css';
import { DateField } from '../ui/DateField';
import { rootRem } from '../ui/rem';

const I = 'corvanto.inventory.';
const U = 'corvanto.inventory.unit.';

type UnitData = { shelf: Shelf; businessDate: string; movements: StockMovementView[]; sales: StockSaleView[]; reservations: StockReservationView[] };

async function readUnit(id: string): Promise<UnitData> {
  const [shelf, date, movements, sales, reservations] = await Promise.all([
    readShelf(),
    commands.getBusinessDate().then(unwrapResult),
    commands.inventoryMovements({ stockUnitId: id, limit: 500 }).then(unwrapResult),
    commands.inventorySales({ stockUnitId: id }).then(unwrapResult),
    commands.inventoryReservations({ stockUnitId: id }).then(unwrapResult),
  ]);
  return { shelf, businessDate: date, movements, sales, reservations };
}

type Dialog = null | 'correct' | 'details' | 'recipe' | 'make' | 'cost';

export function UnitPage() {
  const { t } = useT();
  const { unitId = '' } = useParams();
  const navigate = useNavigate();
  const staff = useStaffState();
  // Drawn in the render its answer makes; another unit's page starts empty rather than with this
  // one's ledger. The first unit's read begins in this first render.
  const [first] = useState(() => ({ unitId, read: readBegunNow(() => readUnit(unitId)) }));
  const read = useLoader(() => (first.unitId === unitId ? first.read() : readUnit(unitId)), 'stock unit', [unitId]);
  const data: UnitData | null = read.data ?? null;
  const { submit, approvalUi } = useCommandSubmit(useDeviceId(), async () => read.reload());
  useEffect(() => onAnyEvent((event) => (event === null || touchesStock(event.type) || event.type.startsWith('order.')) && read.reload()), [read.reload]);
  const [dialog, setDialog] = useState<Dialog>(null);
  const gate = useStockGate(true, data ? data.shelf.switches.inventory : read.status === 'failed' ? false : null);

  const derived = useMemo(() => {
    if (!data) return null;
    const unit = data.shelf.units.find((u) => u.id === unitId) ?? null;
    const byUnit = itemsByUnit(data.shelf.items);
    const uses = catalogUsage(data.shelf.items);
    const nameOf = (u: StockUnitView) => displayName(u, byUnit);
    const ledger = buildLedger(data.movements, data.sales, unit?.onHandMilli ?? null);
    const byId = new Map(data.shelf.units.map((u) => [u.id, u]));
    const nameById = (id: string) => { const u = byId.get(id); return u ? nameOf(u) : id; };
    // What the page shows of the unit that only a new answer changes.
    const shown = unit && {
      goesInto: data.shelf.units.filter((u) => u.components.some((c) => c.unit === unit.id)),
      lastDelivery: data.movements.find((m) => m.kind === 'receive' && !m.reversed) ?? null,
      speed: pace(data.sales, data.businessDate, available(unit)),
    };
    return { unit, shown, byUnit, uses, nameOf, nameById, ledger, over: countedOver(data.movements) };
  }, [data, unitId]);

  if (read.status === 'failed' && !data) return <main className="stock-page"><LoadFailedNotice title={t(`${U}read_failed`)} detail={read.error} onRetry={read.reload} /></main>;
  if (gate) return gate;
  if (!data || !derived) return <main className="stock-page" />;
  const { unit, shown, ledger } = derived;
  const back = <button type="button" className="till-button" onClick={() => navigate('/inventory')}>{t(`${U}back`)}</button>;
  if (!unit || !shown) return <main className="stock-page">{back}<p className="stock-panel">{t(`${U}not_found`)}</p></main>;

  const writes = holdsPermission('inventory.write', staff);
  const opensOrders = holdsPermission('order.write', staff);
  const seesCost = holdsPermission('catalog.cost', staff);
  const name = derived.nameOf(unit);
  const archived = !isActive(unit);
  const mto = madeToOrder(unit);
  const free = available(unit);
  const q = (milli: number, signed = false) => formatQty(milli, unit.unit, t, signed);
  const send = submit;
  const uses = derived.uses.get(unit.id) ?? [];
  const { goesInto, lastDelivery, speed } = shown;
  const itemOf = derived.byUnit.get(unit.id) ?? null;

  return (
    <main className="stock-page">
      {back}
      <header className="stock-page__head">
        <h1>{name}</h1>
        {isProduct(uses) ? <span className="stock-chip">{t(`${I}chip_product`)}</span> : null}
        {partCount(uses) > 0 ? <span className="stock-chip stock-chip--muted">{t(`${I}in_products`, { count: partCount(uses) })}</span> : null}
        {data.shelf.brands.length > 1 && unit.brand ? <span className="stock-row__meta">{unit.brand}</span> : null}
        {writes && !archived ? <button type="button" className="till-button" onClick={() => setDialog('correct')}>{t(`${U}correct_button`)}</button> : null}
      </header>
      {read.status === 'ok' && read.stale ? <p role="status" className="stock-warning">{t(`${I}stale`)}</p> : null}
      {archived ? (
        <section className="stock-panel" role="status">
          <p>{t(`${U}archived_banner`, { date: formatDateOnly(unit.archivedAt) })}</p>
          {writes ? <button type="button" className="till-button" onClick={() => void send('inventory.retrack', { stockUnitId: unit.id }, t(`${U}restore`)).then((done) => done && showToast({ tone: 'success', title: t(`${U}restored`, { name }) }))}>{t(`${U}restore`)}</button> : null}
        </section>
      ) : null}

      <section className="stock-figures" role="region" aria-label={t(`${U}figures`)}>
        {mto ? (
          <><p className="stock-figure"><strong>{t(`${I}made_to_order`)}</strong></p><p>{t(`${U}mto_hint`)}</p></>
        ) : (
          <dl className="stock-facts">
            <div><dt>{t(`${I}col_on_hand`)}</dt><dd>{unit.onHandMilli === null ? t(`${I}not_counted_yet`) : q(unit.onHandMilli)}</dd></div>
            <div><dt>{t(`${I}col_reserved`)}</dt><dd>{unit.reservedMilli === 0 ? '—' : q(unit.reservedMilli)}</dd></div>
            <div><dt>{t(`${I}col_available`)}</dt><dd className={free !== null && free <= 0 ? 'stock-warning' : undefined}>{free === null ? '—' : q(free)}</dd></div>
          </dl>
        )}
      </section>

      <section className="stock-section" role="region" aria-label={t(`${U}facts`)}>
        <dl className="stock-facts">
          {mto ? null : <div><dt>{t(`${U}last_counted`)}</dt><dd>{unit.countedAt ? formatDateOnly(unit.countedAt) : t(`${U}never_counted`)}</dd></div>}
          <div>
            <dt>{t(`${U}pace`, { days: PACE_DAYS })}</dt>
            <dd>{speed.soldMilli === 0 ? (unit.catalogItemId ? `${t(`${U}nothing_sold`)} — ${t(`${U}pace_tracked_only`)}` : t(`${U}nothing_sold`)) : speed.perDayMilli === 0 ? t(`${U}sold_total`, { qty: q(speed.soldMilli) }) : t(`${U}per_day`, { qty: q(speed.perDayMilli) })}
              {speed.coverDays !== null && speed.perDayMilli > 0 ? ` · ${t(`${U}cover`, { count: speed.coverDays })}` : ''}</dd>
          </div>
          {lastDelivery ? (
            <div><dt>{t(`${U}last_delivery`)}</dt><dd>{formatDateOnly(lastDelivery.createdAt)} · {q(lastDelivery.deltaMilli ?? 0)}
              {seesCost && lastDelivery.unitCostMinor !== null ? ` · ${t(`${U}each`, { cost: formatMoney(lastDelivery.unitCostMinor) })}` : ''}
              {lastDelivery.reference ? ` · ${lastDelivery.reference}` : ''}</dd></div>
          ) : null}
          {itemOf && itemOf.barcodes.length > 0 ? <div><dt>{t(`${U}barcode`)}</dt><dd>{itemOf.barcodes.join(', ')}</dd></div> : null}
          {itemOf?.netWeightGrams != null ? <div><dt>{t(`${U}net_weight`)}</dt><dd>{itemOf.netWeightGrams} g</dd></div> : null}
          {itemOf?.grossWeightGrams != null ? <div><dt>{t(`${U}gross_weight`)}</dt><dd>{itemOf.grossWeightGrams} g</dd></div> : null}
          {itemOf?.volumeMl != null ? <div><dt>{t(`${U}volume`)}</dt><dd>{itemOf.volumeMl} ml</dd></div> : null}
          {itemOf?.priceMinor != null ? <div><dt>{t(`${U}price`)}</dt><dd>{t(`${U}sells_at`, { price: formatMoney(itemOf.priceMinor) })}</dd></div> : null}
          {unit.nextExpiry ? <div><dt>{t(`${U}next_expiry`)}</dt><dd>{formatBusinessDate(unit.nextExpiry.slice(0, 10))}</dd></div> : null}
          {seesCost ? (
            <div><dt>{t(`${U}cost`)}</dt><dd>{costShown(unit) === 'made_to_order' ? t(`${U}cost_made_to_order`) : unit.costMilli === null ? t(`${U}no_cost`) : `${t(`${U}cost_per`, { cost: formatMoney(costMinor(unit.costMilli)), unit: measureLabel(unit.unit, t) })} · ${t(`${U}cost_source_${unit.costSource ?? 'receive'}`)}`}
              {holdsPermission('costing.write', staff) && !archived && !mto ? <> <button type="button" className="till-button" onClick={() => setDialog('cost')}>{t(`${U}set_cost`)}</button></> : null}</dd></div>
          ) : null}
        </dl>
      </section>

      {unit.reservedMilli > 0 ? (
        <section className="stock-section" role="region" aria-label={t(`${U}reserved_by`)}>
          <h2>{t(`${U}reserved_by`)}</h2>
          {data.reservations.length === 0 ? <p>{t(`${U}reserved_stale`)}</p> : (
            <ul className="stock-reservations">
              {data.reservations.map((r) => {
                const words = reservationText(r, t, q);
                return (
                  <li key={r.orderId}>
                    {opensOrders
                      ? <button type="button" className="till-button stock-reservation" onClick={() => navigate('/orders', { state: { orderId: r.orderId } })}>{words}</button>
                      : words}
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      ) : null}

      <Recipe unit={unit} name={name} data={data} nameOf={derived.nameOf} writes={writes} onEdit={() => setDialog('recipe')} onMake={() => setDialog('make')} />

      <section className="stock-section" role="region" aria-label={t(`${U}details`)}>
        <h2>{t(`${U}details`)}</h2>
        <dl className="stock-facts">
          <div><dt>{t(`${U}measure`)}</dt><dd>{measureLabel(unit.unit, t)}</dd></div>
          {data.shelf.switches.locations ? <div><dt>{t(`${U}location`)}</dt><dd>{unit.location || '—'}</dd></div> : null}
          <div><dt>{t(`${U}pack`)}</dt><dd>{unit.packMilli ? `${q(unit.packMilli)}${unit.packCode ? ` · ${unit.packCode}` : ''}` : '—'}</dd></div>
          <div><dt>{t(`${U}reorder`)}</dt><dd>{unit.reorderMilli !== null ? q(unit.reorderMilli) : '—'}{unit.parMilli !== null ? ` · ${t(`${U}order_up_to`, { qty: q(unit.parMilli) })}` : ''}</dd></div>
        </dl>
        {writes && !archived ? <button type="button" className="till-button" onClick={() => setDialog('details')}>{t(`${U}edit_details`)}</button> : null}
      </section>

      {mto ? null : <LevelChart ledger={ledger} onHand={unit.onHandMilli} businessDate={data.businessDate} unitWord={unit.unit} />}

      <section className="stock-section" role="region" aria-label={t(`${U}sold_as`)}>
        <h2>{t(`${U}sold_as`)}</h2>
        {uses.length === 0 ? <p>{t(goesInto.length > 0 ? `${U}sold_none_made` : `${U}sold_none`)}</p> : (
          <ul>{uses.map((use, i) => <li key={i}>{use.item.name} — {use.how === 'self' ? t(`${U}this_product`) : use.how === 'part' ? t(`${U}per_sale`, { qty: q(use.perMilli ?? 0) }) : t(`${U}when_chosen`, { qty: q(use.perMilli ?? 0), option: use.option })}</li>)}</ul>
        )}
        {goesInto.length > 0 ? (
          <>
            <h3>{t(`${U}goes_into`)}</h3>
            <ul>{goesInto.map((u) => {
              const per = u.components.find((c) => c.unit === unit.id)?.perMilli ?? 0;
              return <li key={u.id}><a href={`/inventory/${encodeURIComponent(u.id)}`} onClick={(e) => { e.preventDefault(); navigate(`/inventory/${encodeURIComponent(u.id)}`); }}>{derived.nameOf(u)}</a> — {t(`${U}per_batch`, { qty: q(per), batch: formatQty(u.yieldMilli ?? 0, u.unit, t) })}</li>;
            })}</ul>
          </>
        ) : null}
      </section>

      {hasLots(data.movements) ? (
        <section className="stock-section" role="region" aria-label={t(`${U}lots`)}>
          <h2>{t(`${U}lots`)}</h2>
          <ul>{lots(data.movements, unit.onHandMilli).map((l) => (
            <li key={l.movement.id}>{l.lot ?? '—'}{l.expiresAt ? ` · ${t(`${I}best_before`, { date: formatBusinessDate(l.expiresAt.slice(0, 10)) })}` : ''} · {q(l.receivedMilli)}{l.remainingMilli !== null ? ` · ~${q(l.remainingMilli)}` : ''}</li>
          ))}</ul>
          <p className="stock-row__meta">{t(`${U}lots_note`)}</p>
        </section>
      ) : null}

      <Ledger rows={ledger.rows} matches={ledger.matches} landsOn={ledger.landsOn} unit={unit} over={derived.over} writes={writes} seesCost={seesCost}
        nameOf={derived.nameById}
        onReverse={(row) => {
          if (row.kind !== 'movement') return;
          const m = row.movement;
          if (m.kind === 'receive' && m.receiveId) void send('inventory.unreceive', { receiveId: m.receiveId }, t(`${U}reverse_delivery`));
          if (m.kind === 'made' && m.makeId) void send('inventory.unmake', { makeId: m.makeId }, t(`${U}reverse_batch`));
        }} />

      {dialog === 'correct' ? <CorrectDialog unit={unit} name={name} submit={send} onClose={() => setDialog(null)} onArchived={() => navigate('/inventory')} /> : null}
      {dialog === 'details' ? <DetailsDialog unit={unit} shelf={data.shelf} submit={send} onClose={() => setDialog(null)} /> : null}
      {dialog === 'recipe' ? <RecipeDialog unit={unit} shelf={data.shelf} nameOf={derived.nameOf} submit={send} onClose={() => setDialog(null)} /> : null}
      {dialog === 'make' ? <MakeDialog unit={unit} name={name} shelf={data.shelf} nameOf={derived.nameOf} submit={send} onClose={() => setDialog(null)} /> : null}
      {dialog === 'cost' ? <CostDialog unit={unit} submit={send} onClose={() => setDialog(null)} /> : null}
      {approvalUi}
    </main>
  );
}

type Send = Submit;
// A ledger line with a reversal button is taller; drawn lines are measured.
const LEDGER_ROW_PX = 50;
// The ledger's box grows to `.stock-scroller--ledger`'s max-height, min(36rem, 70vh): drawing a
// window's worth of rows before it is measured drew a third more than it shows.
const ledgerHeight = () => Math.ceil(Math.min(36 * rootRem(), window.innerHeight * 0.7));
type Translate = (key: string, values?: Record<string, unknown>) => string;

/** "#12 · Table 4 · 18:05 · 0.5 kg": the order, where it is, when it opened and what it holds. */
function reservationText(r: StockReservationView, t: Translate, q: (milli: number) => string): string {
  const label = r.orderNumber !== null ? `#${r.orderNumber}${r.orderNumberSuffix !== null ? `-${r.orderNumberSuffix}` : ''}` : r.orderId.slice(0, 8);
  const typeKey = `${U}order_type_${r.orderType}`;
  const typeWord = t(typeKey) === typeKey ? r.orderType : t(typeKey);
  return [label, r.tableId ? t(`${U}table`, { table: r.tableId }) : typeWord, formatTimeOnly(r.openedAt), q(r.heldMilli)].join(' · ');
}

function Recipe({ unit, name, data, nameOf, writes, onEdit, onMake }: { unit: StockUnitView; name: string; data: UnitData; nameOf: (u: StockUnitView) => string; writes: boolean; onEdit: () => void; onMake: () => void }) {
  const { t } = useT();
  const recipesOn = data.shelf.switches.recipes;
  if (!recipesOn && unit.components.length === 0) return null;
  const archived = !isActive(unit);
  const unitOf = new Map(data.shelf.units.map((u) => [u.id, u]));
  return (
    <section className="stock-section" role="region" aria-label={t(`${U}recipe`)}>
      <h2>{t(`${U}recipe`)}</h2>
      {unit.components.length === 0 ? (
        writes && !archived ? <button type="button" className="till-button" onClick={onEdit}>{t(`${U}add_recipe`)}</button> : null
      ) : (
        <>
          <p>{t(`${U}batch_makes`, { qty: formatQty(unit.yieldMilli ?? 0, unit.unit, t) })}</p>
          <ul>{unit.components.map((c) => { const u = unitOf.get(c.unit); return <li key={c.unit}>{u ? nameOf(u) : c.unit} — {formatQty(c.perMilli, u?.unit ?? null, t)}</li>; })}</ul>
          <p className="stock-row__meta">{t(madeToOrder(unit) ? `${U}mode_expanded_hint` : `${U}mode_stocked_hint`)}</p>
          {!recipesOn ? <p className="stock-warning">{t(`${U}recipes_off`)}</p> : null}
          {recipesOn && writes && !archived && !madeToOrder(unit) ? <button type="button" className="till-button till-button--primary" onClick={onMake}>{t(`${U}make`)}</button> : null}
          {recipesOn && writes && !archived ? <button type="button" className="till-button" onClick={onEdit}>{t(`${U}edit_recipe`)}</button> : null}
        </>
      )}
      <span hidden>{name}</span>
    </section>
  );
}

function movementText(m: StockMovementView, t: (k: string, v?: Record<string, unknown>) => string, q: (n: number) => string, nameOf: (id: string) => string): string {
  switch (m.kind) {
    case 'receive': return m.reference ? t(`${U}row_received_ref`, { reference: m.reference }) : t(`${U}row_received`);
    case 'reverse': return t(`${U}row_delivery_reversed`, { reference: m.reference ?? '' });
    case 'count':
      if (m.deltaMilli === null) return t(`${U}row_first_count`, { counted: q(m.countedMilli ?? 0) });
      return m.heldMilli ? `${t(`${U}row_counted`, { counted: q(m.countedMilli ?? 0) })} ${t(`${U}row_plus_held`, { held: q(m.heldMilli) })}` : t(`${U}row_counted`, { counted: q(m.countedMilli ?? 0) });
    case 'adjust': return `${t(`${U}reason_${m.reason ?? 'other'}`)}${m.note ? ` — ${m.note}` : ''}`;
    case 'made': return t(`${U}row_made`);
    case 'unmade': return t(`${U}row_batch_reversed`);
    case 'made_into': return t(`${U}row_used`, { name: m.reference ? nameOf(m.reference) : '' });
    case 'unmade_into': return t(`${U}row_given_back`, { name: m.reference ? nameOf(m.reference) : '' });
    case 'void': return t(`${U}row_made_voided`, { reference: m.reference ?? '' });
    case 'return': return t(`${U}row_returned`, { reference: m.reference ?? '' });
    default: return m.kind;
  }
}

function Ledger({ rows, matches, landsOn, unit, over, writes, seesCost, nameOf, onReverse }: {
  rows: LedgerRow[]; matches: boolean; landsOn: number | null; unit: StockUnitView; over: Set<string>; writes: boolean; seesCost: boolean; nameOf: (id: string) => string; onReverse: (row: LedgerRow) => void;
}) {
  const { t } = useT();
  const [confirm, setConfirm] = useState<string | null>(null);
  // The page's latest reversal, reached from a line drawn before it: the lines keep one function.
  const reverse = useRef(onReverse);
  reverse.current = onReverse;
  const [act] = useState(() => ({ ask: (id: string | null) => setConfirm(id), reverse: (row: LedgerRow) => reverse.current(row) }));
  const q = (n: number) => formatQty(n, unit.unit, t);
  const none = '—';
  const columns = useMemo(() => [
    { heading: t(`${U}when`), width: '9.5rem' },
    { heading: t(`${U}what`) },
    { heading: t(`${U}change`), width: '7.5rem', numeric: true },
    { heading: t(`${U}balance`), width: '7.5rem', numeric: true },
  ], [t]);
  return (
    <section className="stock-section" role="region" aria-label={t(`${U}ledger`)}>
      <h2>{t(`${U}ledger`)}</h2>
      {!matches ? <p role="alert" className="stock-warning">{t(`${U}ledger_mismatch`, { landsOn: landsOn === null ? none : q(landsOn), onHand: unit.onHandMilli === null ? none : q(unit.onHandMilli) })}</p> : null}
      <ScrollingTable className="stock-scroller--ledger" columns={columns} rows={rows} estimate={() => LEDGER_ROW_PX} viewHeight={ledgerHeight}
        rowKey={(row) => (row.kind === 'sale' ? `sale-${row.sale.businessDate}-${row.at}` : row.movement.id)}
        renderRow={(row, drawn) => {
          const m = row.kind === 'movement' ? row.movement : null;
          const reversible = m !== null && writes && !m.reversed && !over.has(m.id) && ((m.kind === 'receive' && !!m.receiveId) || (m.kind === 'made' && !!m.makeId));
          return <LedgerLine row={row} drawn={drawn} unitWord={unit.unit} seesCost={seesCost} nameOf={nameOf} reversible={reversible} confirming={m !== null && confirm === m.id} act={act} />;
        }} />
    </section>
  );
}

type LedgerLineProps = {
  row: LedgerRow; drawn: DrawnRow; unitWord: string | null; seesCost: boolean; nameOf: (id: string) => string; reversible: boolean; confirming: boolean;
  act: { ask: (id: string | null) => void; reverse: (row: LedgerRow) => void };
};

// A line is drawn again only when what it shows changes, not on every render of the page.
const sameLine = (a: LedgerLineProps, b: LedgerLineProps) =>
  a.row === b.row && a.unitWord === b.unitWord && a.seesCost === b.seesCost && a.nameOf === b.nameOf && a.reversible === b.reversible &&
  a.confirming === b.confirming && a.act === b.act && a.drawn['data-index'] === b.drawn['data-index'] && a.drawn.ref === b.drawn.ref;

const LedgerLine = memo(function LedgerLine({ row, drawn, unitWord, seesCost, nameOf, reversible, confirming, act }: LedgerLineProps) {
  const { t } = useT();
  const q = (n: number) => formatQty(n, unitWord, t);
  const none = '—';
  if (row.kind === 'sale') {
    return <tr {...drawn}><td>{row.at.slice(0, 16).replace('T', ' ')}</td><td>{t(`${U}row_sold`, { qty: q(row.sale.soldMilli), count: row.sale.orderCount })}</td><td className="num">{formatQty(-row.sale.soldMilli, unitWord, t, true)}</td><td className="num">{row.balance === null ? none : q(row.balance)}</td></tr>;
  }
  const m = row.movement;
  const change = m.kind === 'count' ? (m.deltaMilli ?? null) : m.deltaMilli;
  return (
    <tr {...drawn} className={m.reversed ? 'stock-row--reversed' : undefined}>
      <td>{m.createdAt.slice(0, 16).replace('T', ' ')}</td>
      <td>
        {m.reversed ? <s>{movementText(m, t, q, nameOf)}</s> : movementText(m, t, q, nameOf)}
        {m.lot ? <span className="stock-row__meta">{m.lot}</span> : null}
        {m.kind === 'receive' && m.packMilli ? <span className="stock-row__meta">{t(`${U}packs_count`, { count: Math.round((m.deltaMilli ?? 0) / m.packMilli) })}</span> : null}
        {seesCost && m.unitCostMinor !== null ? <span className="stock-row__meta">{t(`${U}each`, { cost: formatMoney(m.unitCostMinor) })}</span> : null}
        {reversible ? (
          confirming ? (
            <span> <button type="button" className="till-button till-button--danger" onClick={() => { act.ask(null); act.reverse(row); }}>{t(`${U}confirm_reverse`)}</button> <button type="button" className="till-button" onClick={() => act.ask(null)}>{t('common.cancel')}</button></span>
          ) : <button type="button" className="till-button" onClick={() => act.ask(m.id)}>{t(m.kind === 'receive' ? `${U}reverse_delivery` : `${U}reverse_batch`)}</button>
        ) : null}
      </td>
      <td className="num">{change === null ? none : formatQty(change, unitWord, t, true)}</td>
      <td className="num">{row.balance === null ? none : q(row.balance)}</td>
    </tr>
  );
}, sameLine);

function LevelChart({ ledger, onHand, businessDate, unitWord }: { ledger: ReturnType<typeof buildLedger>; onHand: number | null; businessDate: string; unitWord: string | null }) {
  const { t } = useT();
  const [range, setRange] = useState<ChartRange>('last30');
  const [span, setSpan] = useState<Span>(() => firstCustomSpan(businessDate));
  const anyBalance = ledger.rows.some((r) => r.balance !== null);
  const points = levelPoints(ledger, onHand, new Date().toISOString(), chartBounds(range, businessDate, span));
  const q = (milli: number) => formatQty(milli, unitWord, t);
  const W = 600;
  const H = 160;
  let body;
  if (!anyBalance) body = <p>{t(`${U}chart_none`)}</p>;
  else if (points.length === 0) body = <p>{t(`${U}chart_none_in_range`)}</p>;
  else {
    const times = points.map((p) => Date.parse(p.at));
    const lo = Math.min(0, ...points.map((p) => p.milli));
    const hi = Math.max(1, ...points.map((p) => p.milli));
    const t0 = Math.min(...times);
    const t1 = Math.max(t0 + 1, ...times);
    const x = (ms: number) => ((ms - t0) / (t1 - t0)) * (W - 20) + 10;
    const y = (v: number) => H - 10 - ((v - lo) / (hi - lo)) * (H - 20);
    let d = '';
    points.forEach((p, i) => {
      const px = x(times[i]!);
      d += i === 0 ? `M${px},${y(p.milli)}` : `H${px}V${y(p.milli)}`;
    });
    const start = points.find((p) => p.label === 'start');
    const last = points[points.length - 1]!;
    body = (
      <>
        <svg viewBox={`0 0 ${W} ${H}`} className="stock-chart" role="img" aria-label={t(`${U}chart_label`, { qty: q(last.milli) })}>
          <path d={d} fill="none" stroke="currentColor" strokeWidth="2" />
        </svg>
        <dl className="stock-chart__notes">
          {start ? <div><dt>{t(`${U}chart_start`, { date: formatBusinessDate(start.at.slice(0, 10)) })}</dt><dd>{q(start.milli)}</dd></div> : null}
          {last.label === 'now' ? <div><dt>{t(`${U}chart_now`)}</dt><dd>{q(last.milli)}</dd></div> : null}
          {last.label === 'end' ? <div><dt>{t(`${U}chart_end`, { date: formatBusinessDate(last.at.slice(0, 10)) })}</dt><dd>{q(last.milli)}</dd></div> : null}
        </dl>
      </>
    );
  }
  return (
    <section className="stock-section" role="region" aria-label={t(`${U}chart`)}>
      <h2>{t(`${U}chart`)}</h2>
      <div className="stock-cuts" role="group" aria-label={t(`${U}chart_ranges`)}>
        {CHART_RANGES.map((r) => <button key={r} type="button" className={r === range ? 'till-button till-button--primary' : 'till-button'} aria-pressed={r === range} onClick={() => setRange(r)}>{t(`${U}range_${r}`)}</button>)}
      </div>
      {range === 'custom' ? <SpanFields span={span} businessDate={businessDate} onChange={setSpan} /> : null}
      {body}
    </section>
  );
}

/** The two ends of a custom range, each typed as a day and taken once it is one. */
function SpanFields({ span, businessDate, onChange }: { span: Span; businessDate: string; onChange: (span: Span) => void }) {
  const { t } = useT();
  const [typed, setTyped] = useState<Span>(span);
  const [problem, setProblem] = useState<'not_a_day' | 'future' | null>(null);
  // Taking one end along with the other shows in both fields.
  useEffect(() => setTyped(span), [span]);
  const edit = (end: 'from' | 'to', text: string) => {
    setTyped((now) => ({ ...now, [end]: text }));
    const moved = moveSpanEnd(span, end, text, businessDate);
    if ('span' in moved) {
      setProblem(null);
      onChange(moved.span);
    } else setProblem(moved.problem);
  };
  return (
    <div className="stock-span">
      <label className="stock-field"><span>{t(`${U}span_from`)}</span><DateField rawWhenInvalid value={typed.from} onChange={(day) => edit('from', day)} /></label>
      <label className="stock-field"><span>{t(`${U}span_to`)}</span><DateField rawWhenInvalid value={typed.to} onChange={(day) => edit('to', day)} /></label>
      {problem === 'future' ? <p role="alert" className="stock-warning">{t(`${U}span_future`, { date: formatBusinessDate(businessDate) })}</p> : null}
    </div>
  );
}

const REASONS = ['waste', 'breakage', 'theft', 'expired', 'correction', 'other'] as const;

function CorrectDialog({ unit, name, submit, onClose, onArchived }: { unit: StockUnitView; name: string; submit: Send; onClose: () => void; onArchived: () => void }) {
  const { t } = useT();
  const [delta, setDelta] = useState('');
  const [reason, setReason] = useState<(typeof REASONS)[number]>('waste');
  const [note, setNote] = useState('');
  const [archiving, setArchiving] = useState(false);
  const q = (n: number | null) => (n === null ? '—' : formatQty(n, unit.unit, t));
  const change = parseQty(delta);
  const canApply = unit.onHandMilli !== null && !madeToOrder(unit) && change !== null && change !== 0;
  const apply = async () => {
    if (!canApply || change === null) return;
    const payload = note.trim() === '' ? { stockUnitId: unit.id, deltaMilli: change, reason } : { stockUnitId: unit.id, deltaMilli: change, reason, note };
    if (await submit('inventory.adjust', payload, t(`${U}correct_button`))) onClose();
  };
  const archive = async () => {
    if (await submit('inventory.untrack', { stockUnitId: unit.id }, t(`${U}archive`))) {
      showToast({ tone: 'success', title: t(`${U}archived_toast`, { name }) });
      onArchived();
    }
  };
  return (
    <TillDialog title={name} onClose={onClose} footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        {archiving ? <button type="button" className="till-button till-button--danger" onClick={() => void archive()}>{t(`${U}archive_confirm`)}</button>
          : <button type="button" className="till-button" onClick={() => setArchiving(true)}>{t(`${U}archive`)}</button>}
        {unit.onHandMilli !== null && !madeToOrder(unit) ? <button type="button" className="till-button till-button--primary" disabled={!canApply} onClick={() => void apply()}>{t(`${U}apply`)}</button> : null}
      </>
    }>
      <p>{t(`${U}correct_line`, { onHand: q(unit.onHandMilli), reserved: q(unit.reservedMilli), available: q(available(unit)) })}</p>
      {madeToOrder(unit) ? <p>{t(`${U}mto_hint`)}</p> : unit.onHandMilli === null ? <p>{t(`${U}nothing_to_correct`)}</p> : (
        <>
          <label className="stock-field"><span>{t(`${U}change_by`)}</span><input inputMode="decimal" value={delta} onChange={(e) => setDelta(e.target.value)} /></label>
          <label className="stock-field"><span>{t(`${U}reason`)}</span>
            <select value={reason} onChange={(e) => setReason(REASONS.find((r) => r === e.target.value) ?? 'waste')}>{REASONS.map((r) => <option key={r} value={r}>{t(`${U}reason_${r}`)}</option>)}</select>
          </label>
          <label className="stock-field"><span>{t(`${U}note`)}</span><input value={note} onChange={(e) => setNote(e.target.value)} /></label>
        </>
      )}
      {archiving ? <p className="stock-warning">{t(`${U}archive_note`)}</p> : null}
    </TillDialog>
  );
}

const milliText = (n: number | null) => (n === null || n === 0 ? '' : qtyDigits(n));

function DetailsDialog({ unit, shelf, submit, onClose }: { unit: StockUnitView; shelf: Shelf; submit: Send; onClose: () => void }) {
  const { t } = useT();
  const custom = unit.id.startsWith('unit:');
  const [form, setForm] = useState({ name: unit.name ?? '', unit: unit.unit ?? '', location: unit.location ?? '', pack: milliText(unit.packMilli), packCode: unit.packCode ?? '', reorder: milliText(unit.reorderMilli), par: milliText(unit.parMilli) });
  const { changes, problem } = detailChanges(unit, form, custom);
  const set = (patch: Partial<typeof form>) => setForm((f) => ({ ...f, ...patch }));
  const places = shelf.switches.places;
  const placeChoices = unit.location && !places.includes(unit.location) ? [unit.location, ...places] : places;
  const save = async () => {
    if (problem || Object.keys(changes).length === 0) return;
    if (await submit('inventory.update_unit', { stockUnitId: unit.id, ...changes }, t(`${U}edit_details`))) onClose();
  };
  return (
    <TillDialog title={t(`${U}edit_details`)} onClose={onClose} footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={problem !== null || Object.keys(changes).length === 0} onClick={() => void save()}>{t(`${U}save_details`)}</button>
      </>
    }>
      {custom ? <label className="stock-field"><span>{t(`${U}name`)}</span><input value={form.name} onChange={(e) => set({ name: e.target.value })} /></label> : null}
      <label className="stock-field"><span>{t(`${U}measure`)}</span>
        <select value={form.unit} onChange={(e) => set({ unit: e.target.value })}>
          <option value="">{measureLabel('', t)}</option>
          {offeredMeasures(shelf.switches.catalogMeasures, shelf.switches.country, unit.unit).map((w) => <option key={w} value={w}>{measureLabel(w, t)}</option>)}
        </select>
      </label>
      {shelf.switches.locations ? (
        <label className="stock-field"><span>{t(`${U}location`)}</span>
          {placeChoices.length > 0 ? (
            <select value={form.location} onChange={(e) => set({ location: e.target.value })}>
              <option value="">{t(`${U}not_placed`)}</option>
              {placeChoices.map((p) => <option key={p} value={p}>{p}</option>)}
            </select>
          ) : <input value={form.location} onChange={(e) => set({ location: e.target.value })} />}
        </label>
      ) : null}
      <label className="stock-field"><span>{t(`${U}pack`)}</span><input inputMode="decimal" value={form.pack} onChange={(e) => set({ pack: e.target.value })} /></label>
      <label className="stock-field"><span>{t(`${U}pack_code`)}</span><input value={form.packCode} onChange={(e) => set({ packCode: e.target.value })} /></label>
      <label className="stock-field"><span>{t(`${U}reorder`)}</span><input inputMode="decimal" value={form.reorder} onChange={(e) => set({ reorder: e.target.value })} /></label>
      <label className="stock-field"><span>{t(`${U}par`)}</span><input inputMode="decimal" value={form.par} onChange={(e) => set({ par: e.target.value })} /></label>
      {problem === 'par_below' ? <p role="alert" className="stock-warning">{t(`${U}par_below`)}</p> : null}
    </TillDialog>
  );
}

function RecipeDialog({ unit, shelf, nameOf, submit, onClose }: { unit: StockUnitView; shelf: Shelf; nameOf: (u: StockUnitView) => string; submit: Send; onClose: () => void }) {
  const { t } = useT();
  const custom = unit.id.startsWith('unit:');
  const [yieldText, setYield] = useState(milliText(unit.yieldMilli ?? 1000) || '1');
  const [parts, setParts] = useState(unit.components.map((c) => ({ unit: c.unit, amount: qtyDigits(c.perMilli) })));
  const [mode, setMode] = useState(unit.mode === 'expanded' ? 'expanded' : 'stocked');
  const [typed, setTyped] = useState('');
  const others = countable(shelf.units).filter((u) => u.id !== unit.id && !parts.some((p) => p.unit === u.id));
  const found = typed.trim() === '' ? [] : others.filter((u) => nameOf(u).toLowerCase().includes(typed.trim().toLowerCase())).slice(0, 6);
  const yieldMilli = parseQty(yieldText);
  const amounts = parts.map((p) => parseQty(p.amount));
  const ok = parts.length > 0 && yieldMilli !== null && yieldMilli > 0 && amounts.every((a) => a !== null && a > 0);
  const unitOf = new Map(shelf.units.map((u) => [u.id, u]));
  const save = async () => {
    if (!ok || yieldMilli === null) return;
    const payload = { stockUnitId: unit.id, components: parts.map((p, i) => ({ unit: p.unit, perMilli: amounts[i]! })), yieldMilli, ...(custom ? { mode } : {}) };
    if (await submit('inventory.update_unit', payload, t(`${U}edit_recipe`))) onClose();
  };
  const remove = async () => {
    if (await submit('inventory.update_unit', { stockUnitId: unit.id, components: [] }, t(`${U}remove_recipe`))) onClose();
  };
  return (
    <TillDialog title={t(`${U}edit_recipe`)} onClose={onClose} wide footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        {unit.components.length > 0 ? <button type="button" className="till-button till-button--danger" onClick={() => void remove()}>{t(`${U}remove_recipe`)}</button> : null}
        <button type="button" className="till-button till-button--primary" disabled={!ok} onClick={() => void save()}>{t('common.save')}</button>
      </>
    }>
      <label className="stock-field"><span>{t(`${U}yield`, { unit: measureLabel(unit.unit, t) })}</span><input inputMode="decimal" value={yieldText} onChange={(e) => setYield(e.target.value)} /></label>
      <ul className="stock-lines">
        {parts.map((p, i) => {
          const u = unitOf.get(p.unit);
          const label = u ? nameOf(u) : p.unit;
          return (
            <li key={p.unit} className="stock-line">
              <span className="stock-line__name">{label}</span>
              <input aria-label={t(`${U}amount_of`, { name: label })} inputMode="decimal" value={p.amount} onChange={(e) => setParts((now) => now.map((x, j) => (j === i ? { ...x, amount: e.target.value } : x)))} />
              <button type="button" className="till-button" aria-label={t(`${I}receive.remove`, { name: label })} onClick={() => setParts((now) => now.filter((_, j) => j !== i))}>×</button>
            </li>
          );
        })}
      </ul>
      <input type="search" aria-label={t(`${U}add_component`)} placeholder={t(`${U}add_component`)} value={typed} onChange={(e) => setTyped(e.target.value)} />
      <ul>{found.map((u) => <li key={u.id}><button type="button" className="till-button" onClick={() => { setParts((now) => [...now, { unit: u.id, amount: '1' }]); setTyped(''); }}>{nameOf(u)}</button></li>)}</ul>
      {custom ? (
        <label className="stock-field"><span>{t(`${U}mode`)}</span>
          <select value={mode} onChange={(e) => setMode(e.target.value)}>
            <option value="stocked">{t(`${U}mode_stocked`)}</option>
            <option value="expanded">{t(`${U}mode_expanded`)}</option>
          </select>
        </label>
      ) : null}
    </TillDialog>
  );
}

function MakeDialog({ unit, name, shelf, nameOf, submit, onClose }: { unit: StockUnitView; name: string; shelf: Shelf; nameOf: (u: StockUnitView) => string; submit: Send; onClose: () => void }) {
  const { t } = useT();
  const [byAmount, setByAmount] = useState(false);
  const [batches, setBatches] = useState('1');
  const [amount, setAmount] = useState('');
  const [lot, setLot] = useState('');
  const [expiry, setExpiry] = useState('');
  const fields = shelf.switches.fields;
  const yieldMilli = unit.yieldMilli ?? 0;
  const made = byAmount ? parseQty(amount) : /^\d+$/.test(batches.trim()) && Number(batches) >= 1 ? Number(batches) * yieldMilli : null;
  const expiryOk = !fields.includes('expiry') || expiry.trim() === '' || isCalendarDate(expiry.trim());
  const ok = made !== null && made > 0 && yieldMilli > 0 && expiryOk;
  const unitOf = new Map(shelf.units.map((u) => [u.id, u]));
  const make = async () => {
    if (!ok) return;
    const payload = {
      stockUnitId: unit.id,
      ...(byAmount ? { madeMilli: made! } : { batches: Number(batches) }),
      ...(fields.includes('lot') && lot.trim() !== '' ? { lot: lot.trim() } : {}),
      ...(fields.includes('expiry') && expiry.trim() !== '' ? { expiresAt: expiry.trim() } : {}),
    };
    if (await submit('inventory.make', payload, t(`${U}make_title`, { name }))) onClose();
  };
  return (
    <TillDialog title={t(`${U}make_title`, { name })} onClose={onClose} footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!ok} onClick={() => void make()}>{t(`${U}make`)}</button>
      </>
    }>
      {byAmount ? (
        <label className="stock-field"><span>{t(`${U}made_amount`)}</span><input inputMode="decimal" value={amount} onChange={(e) => setAmount(e.target.value)} /></label>
      ) : (
        <>
          <label className="stock-field"><span>{t(`${U}batches`)}</span><input inputMode="numeric" value={batches} onChange={(e) => setBatches(e.target.value)} /></label>
          <button type="button" className="till-button" onClick={() => setByAmount(true)}>{t(`${U}not_round`)}</button>
        </>
      )}
      {fields.includes('lot') ? <label className="stock-field"><span>{t(`${I}receive.lot_label`)}</span><input value={lot} onChange={(e) => setLot(e.target.value)} /></label> : null}
      {fields.includes('expiry') ? <label className="stock-field"><span>{t(`${I}receive.expiry_label`)}</span><DateField optional rawWhenInvalid value={expiry} onChange={setExpiry} /></label> : null}
      {ok ? (
        <div role="status" aria-label={t(`${U}preview`)}>
          <p>{t(`${U}makes_taking`, { qty: formatQty(made!, unit.unit, t) })}</p>
          <ul>{unit.components.map((c) => { const u = unitOf.get(c.unit); return <li key={c.unit}>{u ? nameOf(u) : c.unit} − {formatQty(componentTaken(c.perMilli, made!, yieldMilli), u?.unit ?? null, t)}</li>; })}</ul>
        </div>
      ) : null}
    </TillDialog>
  );
}

function CostDialog({ unit, submit, onClose }: { unit: StockUnitView; submit: Send; onClose: () => void }) {
  const { t } = useT();
  const [text, setText] = useState(unit.costMilli === null ? '' : (costMinor(unit.costMilli) / 10 ** moneySettings().digits).toFixed(moneySettings().digits));
  const minor = parseMoney(text);
  const ok = minor !== undefined && minor >= 0;
  const save = async () => {
    if (ok && (await submit('costing.set_unit_cost', { stockUnitId: unit.id, unitCostMinor: minor }, t(`${U}set_cost`)))) onClose();
  };
  return (
    <TillDialog title={t(`${U}set_cost`)} onClose={onClose} footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={!ok} onClick={() => void save()}>{t('common.save')}</button>
      </>
    }>
      <label className="stock-field"><span>{t(`${U}cost`)}</span><input inputMode="decimal" value={text} onChange={(e) => setText(e.target.value)} /></label>
      <p className="stock-row__meta">{t(`${U}cost_hint`)}</p>
    </TillDialog>
  );
}
