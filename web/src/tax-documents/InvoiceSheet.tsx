// The tax-invoice sheet of a closed order's receipt, and the order's revenue-service documents
// with the correction of its newest confirmed invoice. Offered only while the documents are on and
// the person signed in holds "fiscal.write"; the draft is shown as it will be sent, and queued for
// the master, which registers it with the revenue service.
import { useEffect, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import type { B2bDocumentRow, OrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { errorText } from '../logger';
import { member } from '../platform/guards';
import { holdsPermission, useStaffState } from '../staff/state';
import { correctionDraft, correctionState, draftsDiffer, invoiceDraft, invoiceOffered, startAddress, type InvoiceDraft, type Drafted } from './drafts';
import { orderInput } from './order-input';
import {
  LEDGER_EVENT, adapterFor, announceLedger, drainDocuments, readDocumentSettings, readTerminalAccount, sellerContext, type DocumentSettings, type TerminalAccount,
} from './terminal';
import './sheets.css';

const S = 'corvanto.b2b_sheet.';
const INVOICE_TRANSPORT = 8;

export type Setup = { settings: DocumentSettings; held: TerminalAccount; master: boolean; documents: B2bDocumentRow[] };

export async function readSetup(orderId: string): Promise<Setup> {
  const [settings, held, profile, documents] = await Promise.all([
    readDocumentSettings(),
    readTerminalAccount().catch((): TerminalAccount => ({ account: null, secretStored: false, complete: false })),
    commands.getDeviceProfile().catch(() => null),
    commands.b2bDocumentsForOrder({ orderId }).then((a) => (a.status === 'ok' ? a.data : [])).catch((): B2bDocumentRow[] => []),
  ]);
  return { settings, held, master: profile?.role === 'master', documents };
}

const money = (minor: number) => (minor / 100).toFixed(2);

/** The queueing command's refusal as its sentence, else the generic words. */
export function refusalOf(error: unknown, fallback: string): string {
  const said = member(member(error, 'rejection'), 'message');
  return typeof said === 'string' && said !== '' ? said : fallback;
}

/** A draft's lines with their sums and VAT, as they will be sent. */
export function DraftLines({ draft }: { draft: Pick<InvoiceDraft, 'lines' | 'grossTotal'> }) {
  const { t } = useT();
  return (
    <table className="b2b-lines">
      <thead>
        <tr><th>{t(`${S}line_name`)}</th><th>{t(`${S}line_quantity`)}</th><th>{t(`${S}line_amount`)}</th><th>{t(`${S}line_vat`)}</th></tr>
      </thead>
      <tbody>
        {draft.lines.map((line, i) => (
          <tr key={i}><td>{line.name}</td><td>{line.quantityMilli / 1000}</td><td>{money(line.amount)}</td><td>{money(line.vat)}</td></tr>
        ))}
      </tbody>
      <tfoot>
        <tr><th>{t(`${S}total`)}</th><td /><td>{money(draft.grossTotal)}</td><td>{money(draft.lines.reduce((s, l) => s + l.vat, 0))}</td></tr>
      </tfoot>
    </table>
  );
}

/** The button and sheet the receipt dialog shows; nothing where the invoice is not offered. */
export function InvoiceSheet({ order, gift }: { order: OrderView; gift: boolean }) {
  const { t } = useT();
  const staff = useStaffState();
  const [setup, setSetup] = useState<Setup | null>(null);
  const [open, setOpen] = useState(false);
  const [tin, setTin] = useState(order.vatExemption?.reference ?? '');
  const [name, setName] = useState('');
  const [verified, setVerified] = useState(false);
  const [working, setWorking] = useState(false);
  const [notice, setNotice] = useState<{ tone: 'status' | 'alert'; text: string } | null>(null);
  const reload = () => void readSetup(order.id).then(setSetup, () => setSetup(null));
  useEffect(reload, [order.id]);
  // The master's drain moves the order's documents on; their list follows.
  useEffect(() => listen(LEDGER_EVENT, reload), [order.id]);
  const staffId = staff.staff?.id ?? null;
  const offer = { on: setup?.settings.on === true, mayWrite: staffId !== null && holdsPermission('fiscal.write', staff) };
  if (!setup || !offer.on || !offer.mayWrite) return null;
  const closed = order.status === 'closed';
  const start = startAddress(setup.settings.defaults, setup.settings.trading) ?? '';
  const input = orderInput(order, setup.settings.headlineVatBp);
  const correction = correctionState(offer, setup.documents);
  const context = sellerContext(setup.held.account, setup.settings.companyId);
  const showInvoice = invoiceOffered(offer, { closed, currency: order.currency, currencyDigits: order.currencyDigits }, gift);
  if (!showInvoice && setup.documents.length === 0) return null;

  const drafted: Drafted<InvoiceDraft> = invoiceDraft(input, {
    buyerTin: tin, buyerName: name, operationDate: order.businessDate, transType: INVOICE_TRANSPORT, startAddress: start, endAddress: '',
  });
  // A correction that changes nothing the service holds is not offered.
  let corrected: ReturnType<typeof correctionDraft> | null = null;
  if (correction.kind === 'correctable') {
    const built = correctionDraft(input, correction.issued, correction.document.rsgeId ?? '');
    if (!built.ok || draftsDiffer(correction.issued, built.value.draft)) corrected = built;
  }
  const waitNote = !setup.master ? t(`${S}waits_for_master`) : !setup.held.complete ? t(`${S}waits_for_account`) : null;

  const queue = async (draft: InvoiceDraft, extra: { buyerVerified: boolean; prevDocumentId: string | null }) => {
    setWorking(true);
    setNotice(null);
    try {
      const answer = await commands.b2bEnqueue({
        request: {
          kind: 'invoice', orderId: order.id, customerId: order.customerId, buyerTin: draft.buyerTin || null, buyerName: draft.buyerName || null,
          buyerVerified: extra.buyerVerified, businessDate: order.businessDate, draft: JSON.stringify(draft), grossTotal: draft.grossTotal,
          prevDocumentId: extra.prevDocumentId, requestedBy: staffId ?? '', sellerTin: context.sellerTin, simulated: context.simulated,
        },
      });
      if (answer.status === 'error') throw answer.error;
      setNotice({ tone: 'status', text: t(`${S}queued`) });
      await announceLedger();
      void drainDocuments();
      reload();
    } catch (error) {
      setNotice({ tone: 'alert', text: refusalOf(error, t(`${S}not_queued`)) });
    } finally {
      setWorking(false);
    }
  };
  const lookUp = async () => {
    const adapter = adapterFor(setup.settings, setup.held);
    if (!adapter) return setNotice({ tone: 'alert', text: t(`${S}lookup_unavailable`) });
    setWorking(true);
    try {
      const found = await adapter.lookupTin(tin.replace(/\s+/g, ''));
      if (!found.unId) throw new Error(t(`${S}unknown_number`, { tin }));
      setTin(found.tin);
      setName(found.name);
      setVerified(true);
      setNotice(null);
    } catch (error) {
      setNotice({ tone: 'alert', text: errorText(error) });
    } finally {
      setWorking(false);
    }
  };

  return (
    <section className="b2b-sheet" aria-label={t(`${S}title`)}>
      {showInvoice ? (
        <button type="button" className="till-button till-button--outline" aria-pressed={open} onClick={() => setOpen((o) => !o)}>
          {t(`${S}button`)}
        </button>
      ) : null}
      {open && showInvoice ? (
        <div className="b2b-sheet__body">
          <label className="b2b-sheet__field">
            <span>{t(`${S}buyer_tin`)}</span>
            <input type="text" inputMode="numeric" value={tin} onChange={(e) => { setTin(e.target.value); setVerified(false); }} />
          </label>
          <button type="button" className="till-button till-button--outline" disabled={working || tin.trim() === ''} onClick={() => void lookUp()}>
            {t(`${S}look_up`)}
          </button>
          <label className="b2b-sheet__field">
            <span>{t(`${S}buyer_name`)}</span>
            <input type="text" value={name} onChange={(e) => { setName(e.target.value); setVerified(false); }} />
          </label>
          {drafted.ok ? <DraftLines draft={drafted.value} /> : <p role="alert">{drafted.error}</p>}
          {waitNote ? <p className="pay-view__note">{waitNote}</p> : null}
          <button type="button" className="till-button till-button--primary" disabled={working || !drafted.ok || tin.trim() === '' || name.trim() === ''}
            onClick={() => drafted.ok && void queue(drafted.value, { buyerVerified: verified, prevDocumentId: null })}>
            {working ? t('corvanto.order.working') : t(`${S}queue`)}
          </button>
        </div>
      ) : null}
      <OrderDocumentList documents={setup.documents} />
      {correction.kind === 'in_progress' ? <p className="pay-view__note">{t(`${S}correction_in_progress`)}</p> : null}
      {correction.kind === 'waiting_for_buyer' ? <p className="pay-view__note">{t(`${S}waiting_for_buyer`)}</p> : null}
      {corrected && correction.kind === 'correctable' ? (
        corrected.ok ? (
          <div className="b2b-sheet__body">
            <h3>{t(`${S}correction_title`)}</h3>
            <DraftLines draft={corrected.value.draft} />
            <p className="pay-view__note">{t(`${S}correction_reason_${corrected.value.reason}`)}</p>
            <button type="button" className="till-button till-button--primary" disabled={working}
              onClick={() => void queue(corrected.value.draft, { buyerVerified: true, prevDocumentId: correction.document.id })}>
              {t(`${S}queue_correction`)}
            </button>
          </div>
        ) : <p className="pay-view__note">{corrected.error}</p>
      ) : null}
      {notice ? <p className="pay-view__note" role={notice.tone}>{notice.text}</p> : null}
    </section>
  );
}

/** The order's documents with their status and number, oldest first. */
export function OrderDocumentList({ documents }: { documents: B2bDocumentRow[] }) {
  const { t } = useT();
  if (documents.length === 0) return null;
  return (
    <ul className="b2b-documents" aria-label={t(`${S}documents`)}>
      {documents.map((d) => (
        <li key={d.id}>
          {t(`${S}kind_${d.kind}`)} · {t(`corvanto.b2b.status_${d.status}`)}
          {d.rsgeNumber ? ` · № ${d.rsgeNumber}` : ''} · {money(d.grossTotal)}
          {d.lastError && d.status === 'error' ? ` · ${d.lastError}` : ''}
        </li>
      ))}
    </ul>
  );
}
