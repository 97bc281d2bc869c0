// The buyer's page: suppliers, purchase orders from draft to closed, deliveries booked against
// them and undone, and the purchase-order document. Everything is read at once and again after
// each change; the page itself keeps nothing.
import { memo, useCallback, useEffect, useMemo, useState } from 'react';

import { formatMoneyIn, moneySettings } from '../format/money';
import type { PurchaseOrder, PurchaseReceiptView, Supplier } from '../generated/records';
import { useT } from '../i18n/react';
import { formatQty, SheetDialog } from '../inventory';
import '../ui/stock-pages.css';
import { useLoader } from '../loader';
import { LoadFailedNotice } from '../notices';
import { onAnyEvent } from '../platform/client';
import { useCommandSubmit, type Submit } from '../staff/commands';
import { useDeviceId } from '../platform/device';
import { holdsPermission, permissionsKnown, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { useConfirmTap } from '../ui/confirm';
import { ScrollingList } from './ScrollingList';
import { activeSuppliers, hasOutstanding, lineTotal, orderTotal, outstanding, receiptsByOrder } from './book';
import { readPurchasing, readUnits, touchesPurchasing, type Purchasing } from './data';
import { DeliveryDialog } from './DeliveryDialog';
import { documentFileName, figureText, purchaseDocument } from './document';
import { DraftDialog } from './DraftDialog';
import { EmailDialog } from './EmailDialog';
import { newSupplier, saveSupplier, SupplierDialog } from './SupplierDialog';
import './purchasing.css';

const P = 'corvanto.purchasing.';

type Rights = { write: boolean; stock: boolean; costs: boolean };
type Open = null | { kind: 'supplier'; supplier: Supplier } | { kind: 'draft'; order: PurchaseOrder | null } | { kind: 'receive' | 'close' | 'email' | 'preview'; order: PurchaseOrder };

/** A button that acts on its second tap, the first showing what it will do. */
export function ConfirmButton({ label, confirm, onConfirm, disabled = false }: { label: string; confirm: string; onConfirm: () => void; disabled?: boolean }) {
  const { armed, tap } = useConfirmTap(onConfirm);
  return <button type="button" className={armed ? 'till-button till-button--danger' : 'till-button'} disabled={disabled} onClick={tap}>{armed ? confirm : label}</button>;
}

export const orderName = (o: PurchaseOrder) => o.reference.trim() || o.supplier.name;

/** The hint under an order, by its status, whether a back office owns it and whether purchasing is managed. */
export function orderHint(o: PurchaseOrder, managed: boolean): string | null {
  if (o.status === 'draft') return managed ? 'hint_request' : 'hint_issue';
  if (o.status === 'submitted') return o.requestOutcome ? 'hint_received' : 'hint_not_sent';
  if (o.ownerScope !== null && (o.status === 'issued' || o.status === 'closed' || o.status === 'cancelled')) return 'hint_owned';
  if (o.status === 'issued') return 'hint_issue';
  return null;
}

export function PurchasingPage() {
  const { t } = useT();
  const staff = useStaffState();
  const deviceId = useDeviceId();
  // The book is the loader's own answer, drawn in the render its answer makes, not one later.
  const read = useLoader(readPurchasing, 'purchasing book');
  // The units only a draft needs come beside the book, not before its first paint.
  const unitsRead = useLoader(readUnits, 'purchasing-units');
  const data: Purchasing | null = read.data ?? null;
  const units = unitsRead.data ?? null;
  const reload = useCallback(() => { read.reload(); unitsRead.reload(); }, [read.reload, unitsRead.reload]);
  const { submit, approvalUi } = useCommandSubmit(deviceId, async () => reload());
  useEffect(() => onAnyEvent((event) => (event === null || touchesPurchasing(event.type)) && reload()), [reload]);
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [open, setOpen] = useState<Open>(null);
  const byOrder = useMemo(() => receiptsByOrder(data?.book.receipts ?? []), [data]);
  const editSupplier = useCallback((supplier: Supplier) => setOpen({ kind: 'supplier', supplier }), []);

  const title = <h1>{t(`${P}title`)}</h1>;
  if (!permissionsKnown(staff)) return <main className="stock-page" />;
  if (!holdsPermission('purchasing.read', staff)) return <main className="stock-page">{title}<p className="stock-panel">{t(`${P}not_yours`)}</p></main>;
  if (read.status === 'failed' && !data) return <main className="stock-page">{title}<LoadFailedNotice title={t(`${P}read_failed`)} detail={read.error} onRetry={read.reload} /></main>;
  if (!data) return <main className="stock-page">{title}</main>;
  if (!data.on) return <main className="stock-page">{title}<p className="stock-panel">{t(`${P}module_off`)}</p></main>;

  const rights: Rights = {
    write: holdsPermission('purchasing.write', staff), stock: holdsPermission('inventory.write', staff), costs: holdsPermission('catalog.cost', staff),
  };
  const { book, managed } = data;
  const chosen = book.orders.find((o) => o.id === chosenId) ?? null;
  const nameOf = (u: { id: string }) => units?.names.get(u.id) ?? u.id;
  const money = { t, seesCosts: rights.costs, money: formatMoneyIn };
  const page = (o: PurchaseOrder) => purchaseDocument(o, money);

  return (
    <main className="stock-page purchasing-page">
      <header className="stock-page__head">
        {title}
        {rights.write ? (
          <div className="stock-page__actions">
            {managed ? null : <button type="button" className="till-button" onClick={() => setOpen({ kind: 'supplier', supplier: newSupplier() })}>{t(`${P}new_supplier`)}</button>}
            <button type="button" className="till-button till-button--primary" disabled={activeSuppliers(book.suppliers).length === 0 || !units} onClick={() => setOpen({ kind: 'draft', order: null })}>
              {t(managed ? `${P}new_request` : `${P}new_order`)}
            </button>
          </div>
        ) : null}
      </header>
      {read.status === 'ok' && read.stale ? <p role="status" className="stock-warning">{t(`${P}stale`)}</p> : null}
      {unitsRead.status === 'failed' && !units ? <LoadFailedNotice title={t(`${P}read_failed`)} detail={unitsRead.error} onRetry={unitsRead.reload} /> : null}
      <div className="purchasing-columns">
        <div className="purchasing-lists">
          <section role="region" className="stock-panel stock-section" aria-label={t(`${P}suppliers`)}>
            <h2>{t(`${P}suppliers`)}</h2>
            <SupplierList suppliers={book.suppliers} editable={rights.write && !managed} submit={submit} onEdit={editSupplier} />
          </section>
          <section role="region" className="stock-panel stock-section" aria-label={t(`${P}orders`)}>
            <h2>{t(`${P}orders`)}</h2>
            <OrderList orders={book.orders} chosenId={chosenId} onChoose={setChosenId} />
          </section>
        </div>
        {chosen ? (
          <OrderDetail order={chosen} receipts={byOrder.get(chosen.id) ?? []} managed={managed} mailable={data.mailable} rights={rights} drafting={units !== null} submit={submit} setOpen={setOpen} />
        ) : <p className="stock-panel">{t(`${P}choose_order`)}</p>}
      </div>
      {open?.kind === 'supplier' ? <SupplierDialog start={open.supplier} submit={submit} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'draft' && units ? (
        <DraftDialog order={open.order} suppliers={book.suppliers} units={units.units} nameOf={nameOf} currency={open.order?.currency ?? moneySettings().currency}
          seesCosts={rights.costs} managed={managed} submit={submit} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'receive' ? (
        <DeliveryDialog order={open.order} left={outstanding(open.order, byOrder.get(open.order.id) ?? [])} fields={data.fields} seesCosts={rights.costs} submit={submit} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'close' ? <CloseDialog order={open.order} submit={submit} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'email' ? <EmailDialog order={open.order} page={page(open.order)} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'preview' ? <SheetDialog title={t(`${P}doc.title`)} baseName={documentFileName(open.order)} build={() => page(open.order)} onClose={() => setOpen(null)} /> : null}
      {approvalUi}
    </main>
  );
}

// The lists hold every supplier and order of the book, each drawn only near its box's view:
// choosing an order redraws the two rows whose pressed state changes, not those beside them.
const SupplierList = memo(function SupplierList({ suppliers, editable, submit, onEdit }: {
  suppliers: readonly Supplier[]; editable: boolean; submit: Submit; onEdit: (supplier: Supplier) => void;
}) {
  const { t } = useT();
  if (suppliers.length === 0) return <p>{t(`${P}no_suppliers`)}</p>;
  return (
    <ScrollingList className="stock-lines" rows={suppliers} rowKey={(s) => s.id} rowLabel={(s) => s.name} estimate={48}
      renderRow={(s) => <SupplierRow supplier={s} editable={editable && s.ownerScope === null} submit={submit} onEdit={onEdit} />} />
  );
});

const OrderList = memo(function OrderList({ orders, chosenId, onChoose }: { orders: readonly PurchaseOrder[]; chosenId: string | null; onChoose: (id: string) => void }) {
  const { t } = useT();
  if (orders.length === 0) return <p>{t(`${P}no_orders`)}</p>;
  return <ScrollingList className="stock-lines purchasing-orders" rows={orders} rowKey={(o) => o.id} estimate={48} renderRow={(o) => <OrderRow order={o} chosen={o.id === chosenId} onChoose={onChoose} />} />;
});

const OrderRow = memo(function OrderRow({ order: o, chosen, onChoose }: { order: PurchaseOrder; chosen: boolean; onChoose: (id: string) => void }) {
  const { t } = useT();
  return (
    <button type="button" className={chosen ? 'till-button till-button--primary' : 'till-button'} aria-pressed={chosen} onClick={() => onChoose(o.id)}>
      {t(`${P}order_row`, { name: orderName(o), status: t(`${P}status_${o.status}`), supplier: o.supplier.name })}
    </button>
  );
});

// Memoised as the order rows are: the list's render after its box is first measured, and the
// page's as the stock units come in, leave a drawn row as it is.
const SupplierRow = memo(function SupplierRow({ supplier: s, editable, submit, onEdit }: { supplier: Supplier; editable: boolean; submit: Submit; onEdit: (supplier: Supplier) => void }) {
  const { t } = useT();
  return (
    <div className="stock-line">
      <span className="stock-line__name">{s.archived ? `${s.name} · ${t(`${P}archived`)}` : s.name}</span>
      {s.ownerScope !== null ? <span className="stock-chip stock-chip--muted">{t(`${P}managed`)}</span> : null}
      {editable ? (
        <>
          <button type="button" className="till-button" onClick={() => onEdit(s)}>{t(`${P}edit`)}</button>
          <ConfirmButton label={t(s.archived ? `${P}restore` : `${P}archive`)} confirm={t(s.archived ? `${P}confirm_restore` : `${P}confirm_archive`)}
            onConfirm={() => void saveSupplier(submit, { ...s, archived: !s.archived }, t(s.archived ? `${P}restore` : `${P}archive`))} />
        </>
      ) : null}
    </div>
  );
});

function OrderDetail({ order: o, receipts, managed, mailable, rights, drafting, submit, setOpen }: {
  order: PurchaseOrder; receipts: readonly PurchaseReceiptView[]; managed: boolean; mailable: boolean; rights: Rights;
  /** The stock units a draft needs are in. */
  drafting: boolean;
  submit: Submit; setOpen: (open: Open) => void;
}) {
  const { t } = useT();
  const left = outstanding(o, receipts);
  const ended = o.status === 'closed' || o.status === 'cancelled';
  const owned = o.ownerScope !== null;
  const hint = orderHint(o, managed);
  const names = new Map(o.lines.map((l) => [l.id, l]));
  const money = { t, seesCosts: rights.costs, money: formatMoneyIn };
  const transition = (status: 'issued' | 'submitted' | 'cancelled', label: string) => void submit('purchasing.order_transition', { id: o.id, expectedRevision: o.revision, status, reason: null }, label);
  return (
    <section role="region" className="stock-panel stock-section purchasing-detail" aria-label={orderName(o)}>
      <h2>{orderName(o)}</h2>
      <p>{t(`${P}status_${o.status}`)} · {o.supplier.name}</p>
      <table className="stock-table">
        <thead>
          <tr>
            <th scope="col">{t(`${P}col_item`)}</th>
            <th scope="col" className="num">{t(ended ? `${P}col_undelivered` : `${P}col_outstanding`)}</th>
            <th scope="col" className="num">{t(`${P}col_ordered`)}</th>
            {rights.costs ? <th scope="col" className="num">{t(`${P}col_total`)}</th> : null}
          </tr>
        </thead>
        <tbody>
          {o.lines.map((l) => (
            <tr key={l.id}>
              <th scope="row">{l.name}</th>
              <td className="num">{formatQty(left.get(l.id) ?? l.qtyMilli, l.measure, t)}</td>
              <td className="num">{formatQty(l.qtyMilli, l.measure, t)}</td>
              {rights.costs ? <td className="num">{figureText(lineTotal(l), o.currency, money)}</td> : null}
            </tr>
          ))}
        </tbody>
      </table>
      {rights.costs ? <p>{t(`${P}total`, { total: figureText(orderTotal(o.lines), o.currency, money) })}</p> : null}
      {o.note.trim() ? <p>{t(`${P}note`, { note: o.note })}</p> : null}
      {o.closureNote ? <p>{t(`${P}closing_reason`, { reason: o.closureNote })}</p> : null}
      {hint ? <p className="pay-view__note" role="note">{t(`${P}${hint}`)}</p> : null}
      <div className="stock-page__actions">
        {o.status === 'draft' && rights.write ? (
          <>
            <button type="button" className="till-button" disabled={!drafting} onClick={() => setOpen({ kind: 'draft', order: o })}>{t(`${P}edit`)}</button>
            {managed
              ? <button type="button" className="till-button till-button--primary" onClick={() => transition('submitted', t(`${P}send_for_approval`))}>{t(`${P}send_for_approval`)}</button>
              : <button type="button" className="till-button till-button--primary" onClick={() => transition('issued', t(`${P}issue`))}>{t(`${P}issue`)}</button>}
            <ConfirmButton label={t(`${P}cancel_order`)} confirm={t(`${P}confirm_cancel`)} onConfirm={() => transition('cancelled', t(`${P}cancel_order`))} />
          </>
        ) : null}
        {o.status === 'issued' && rights.stock && hasOutstanding(left) ? (
          <button type="button" className="till-button till-button--primary" onClick={() => setOpen({ kind: 'receive', order: o })}>{t(`${P}receive`)}</button>
        ) : null}
        {o.status === 'issued' && !owned && rights.write ? (
          <>
            <button type="button" className="till-button" onClick={() => setOpen({ kind: 'close', order: o })}>{t(`${P}close_balance`)}</button>
            {rights.costs && mailable ? <button type="button" className="till-button" onClick={() => setOpen({ kind: 'email', order: o })}>{t(`${P}email_order`)}</button> : null}
          </>
        ) : null}
        <button type="button" className="till-button till-button--outline" onClick={() => setOpen({ kind: 'preview', order: o })}>{t(`${P}preview`)}</button>
      </div>
      <h3>{t(`${P}deliveries`)}</h3>
      {receipts.length === 0 ? <p>{t(`${P}no_deliveries`)}</p> : (
        <ul className="stock-lines" aria-label={t(`${P}deliveries`)}>
          {receipts.map((r) => (
            <li key={r.receipt.receiveId} className="stock-line purchasing-delivery">
              <span className="stock-line__name">{[r.businessDate, r.receipt.reference].filter((x) => x).join(' · ')}</span>
              {r.receipt.backoffice?.needsReconciliation ? <span className="stock-warning">{t(`${P}backoffice_review`)}</span> : null}
              <span>{r.receipt.lines.map((l) => {
                const line = names.get(l.purchaseLineId);
                return t(`${P}delivered_line`, { name: line?.name ?? l.purchaseLineId, qty: formatQty(l.delivery.qtyMilli, line?.measure, t) });
              }).join(', ')}</span>
              {r.reversed ? <span className="stock-chip stock-chip--muted">{t(`${P}reversed`)}</span>
                : rights.stock ? <ConfirmButton label={t(`${P}reverse`)} confirm={t(`${P}confirm_reverse`)} onConfirm={() => void submit('inventory.unreceive', { receiveId: r.receipt.receiveId }, t(`${P}reverse`))} /> : null}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function CloseDialog({ order, submit, onClose }: { order: PurchaseOrder; submit: Submit; onClose: () => void }) {
  const { t } = useT();
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const send = async () => {
    setBusy(true);
    const done = await submit('purchasing.order_transition', { id: order.id, expectedRevision: order.revision, status: 'closed', reason: reason.trim() }, t(`${P}close.send`));
    setBusy(false);
    if (done) onClose();
  };
  return (
    <TillDialog title={t(`${P}close.title`)} onClose={onClose} footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={reason.trim() === '' || busy} onClick={() => void send()}>{t(`${P}close.send`)}</button>
      </>
    }>
      <label className="stock-field">
        <span>{t(`${P}close.reason`)}</span>
        <textarea rows={3} value={reason} onChange={(e) => setReason(e.target.value)} />
      </label>
    </TillDialog>
  );
}
