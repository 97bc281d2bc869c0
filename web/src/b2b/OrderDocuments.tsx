// The order's revenue-service documents on the orders page, with the waybill sheet: the goods'
// way from the venue to the buyer, drafted from the order as it stands and queued for the master.
// Offered only while the documents are on; the sheet only to a person holding "fiscal.write".
import { useEffect, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { OrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { holdsPermission, useStaffState } from '../staff/state';
import { TRANSPORT_KINDS, WAYBILL_TYPES, carriesDriver, startAddress, waybillDraft, type WaybillFields } from '../tax-documents/drafts';
import { DraftLines, OrderDocumentList, readSetup, refusalOf, type Setup } from '../tax-documents/InvoiceSheet';
import { orderInput } from '../tax-documents/order-input';
import { LEDGER_EVENT, announceLedger, drainDocuments, sellerContext } from '../tax-documents/terminal';
import '../tax-documents/sheets.css';

const W = 'corvanto.b2b.waybill_sheet.';
const TAB = 'corvanto.b2b_tab.';

/** The order's documents with the venue's document settings, read again when the ledger moves. */
export function useOrderDocuments(orderId: string): { setup: Setup | null; reload: () => void } {
  const [setup, setSetup] = useState<Setup | null>(null);
  const reload = () => void readSetup(orderId).then(setSetup, () => setSetup(null));
  useEffect(reload, [orderId]);
  useEffect(() => listen(LEDGER_EVENT, reload), [orderId]);
  return { setup, reload };
}

const today = () => new Date().toISOString().slice(0, 10);

function WaybillSheet({ order, setup, reload }: { order: OrderView; setup: Setup; reload: () => void }) {
  const { t } = useT();
  const staff = useStaffState();
  const defaults = setup.settings.defaults;
  const [fields, setFields] = useState<WaybillFields>(() => ({
    waybillType: defaults.waybillType, transId: defaults.transId, buyerTin: order.vatExemption?.reference ?? '', buyerName: '',
    startAddress: startAddress(defaults, setup.settings.trading) ?? '', endAddress: '', driverTin: '', driverName: '', carNumber: '',
  }));
  const [working, setWorking] = useState(false);
  const [notice, setNotice] = useState<{ tone: 'status' | 'alert'; text: string } | null>(null);
  const staffId = staff.staff?.id ?? '';
  const change = (member: keyof WaybillFields, value: string | number) => setFields((f) => ({ ...f, [member]: value }));
  const drafted = waybillDraft(orderInput(order, setup.settings.headlineVatBp), fields, today());
  const context = sellerContext(setup.held.account, setup.settings.companyId);
  const waitNote = !setup.master ? t('corvanto.b2b_sheet.waits_for_master') : !setup.held.complete ? t('corvanto.b2b_sheet.waits_for_account') : null;

  const queue = async () => {
    if (!drafted.ok) return;
    const draft = drafted.value;
    setWorking(true);
    setNotice(null);
    try {
      const answer = await commands.b2bEnqueue({
        request: {
          kind: 'waybill', orderId: order.id, customerId: order.customerId, buyerTin: draft.buyerTin ?? null, buyerName: draft.buyerName ?? null,
          // Without a buyer's number there is nothing to look up.
          buyerVerified: draft.buyerTin === undefined, businessDate: order.businessDate, draft: JSON.stringify(draft), grossTotal: draft.grossTotal,
          prevDocumentId: null, requestedBy: staffId, sellerTin: context.sellerTin, simulated: context.simulated,
        },
      });
      if (answer.status === 'error') throw answer.error;
      setNotice({ tone: 'status', text: t('corvanto.b2b_sheet.queued') });
      await announceLedger();
      void drainDocuments();
      reload();
    } catch (error) {
      setNotice({ tone: 'alert', text: refusalOf(error, t('corvanto.b2b_sheet.not_queued')) });
    } finally {
      setWorking(false);
    }
  };

  const text = (member: keyof WaybillFields, label: string, numeric = false) => (
    <label className="b2b-sheet__field">
      <span>{label}</span>
      <input type="text" inputMode={numeric ? 'numeric' : undefined} value={String(fields[member])} onChange={(e) => change(member, e.target.value)} />
    </label>
  );
  const choice = (member: 'waybillType' | 'transId', label: string, options: readonly number[], name: (n: number) => string) => (
    <label className="b2b-sheet__field">
      <span>{label}</span>
      <select value={fields[member]} onChange={(e) => change(member, Number(e.target.value))}>
        {options.map((n) => <option key={n} value={n}>{name(n)}</option>)}
      </select>
    </label>
  );
  return (
    <div className="b2b-sheet__body" role="group" aria-label={t(`${W}title`)}>
      {choice('waybillType', t(`${TAB}waybill_type`), WAYBILL_TYPES, (n) => t(`${TAB}waybill_type_${n}`))}
      {choice('transId', t(`${TAB}transport`), TRANSPORT_KINDS, (n) => t(`${TAB}transport_${n}`))}
      {text('buyerTin', t('corvanto.b2b_sheet.buyer_tin'), true)}
      {text('buyerName', t('corvanto.b2b_sheet.buyer_name'))}
      {text('startAddress', t(`${TAB}start_address`))}
      {text('endAddress', t(`${W}end_address`))}
      {carriesDriver(fields.transId) ? (
        <>
          {text('driverTin', t(`${W}driver_tin`), true)}
          {text('driverName', t(`${W}driver_name`))}
          {text('carNumber', t(`${W}car_number`))}
        </>
      ) : null}
      {drafted.ok ? <DraftLines draft={drafted.value} /> : <p role="alert">{drafted.error}</p>}
      {waitNote ? <p className="pay-view__note">{waitNote}</p> : null}
      <button type="button" className="till-button till-button--primary" disabled={working || !drafted.ok} onClick={() => void queue()}>
        {working ? t('corvanto.order.working') : t(`${W}queue`)}
      </button>
      {notice ? <p className="pay-view__note" role={notice.tone}>{notice.text}</p> : null}
    </div>
  );
}

/** The order's documents and, for holders of "fiscal.write", its waybill sheet. */
export function OrderDocuments({ order, setup, reload }: { order: OrderView; setup: Setup; reload: () => void }) {
  const { t } = useT();
  const staff = useStaffState();
  const [open, setOpen] = useState(false);
  const mayWrite = staff.staff !== null && holdsPermission('fiscal.write', staff);
  return (
    <section className="b2b-sheet" aria-label={t('corvanto.b2b.customer_documents')}>
      {setup.documents.length === 0 ? <p>{t(`${W}none`)}</p> : <OrderDocumentList documents={setup.documents} />}
      {mayWrite ? (
        <button type="button" className="till-button till-button--outline" aria-pressed={open} onClick={() => setOpen((o) => !o)}>
          {t(`${W}button`)}
        </button>
      ) : null}
      {mayWrite && open ? <WaybillSheet order={order} setup={setup} reload={reload} /> : null}
    </section>
  );
}
