// "Email" on a print sheet: the address (proposed from the order's customer), the paper the PDF
// is laid out on and the language of the message; the document is queued in the outbox and
// leaves with the next drain. A form that is not an address is refused before anything is queued.
// A receipt ends with the member's link when the back office gave the customer one; a person who
// may edit customers can keep a new address on the customer's record.
import { useEffect, useState } from 'react';

import { isRecipientForm, type RenderedDocument } from '../../mail/compose';
import { customerRecord, loyaltyLinkFor, mailDocument, readEmailSettings, saveCustomerAddress, type EmailSettings } from '../../documents/mail';
import { offersAddressSave } from '../../documents/mail-rules';
import type { OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { errorText, logger } from '../../logger';
import { useDeviceId } from '../../platform/device';
import { holdsPermission, useStaffState } from '../../staff/state';
import './email.css';
import { isolateLtr } from '../../i18n/i18n';

export type Paper = 'roll' | 'page';

export type EmailOffer = {
  kind: 'receipt' | 'bill' | 'check';
  subjectId: string;
  order: OrderView;
  /** The document's own variant ("original", "copy", "bill", "check"); the paper is added to it. */
  variant: string;
  /** Whether the document can be laid out as a page of its template. */
  canPage: boolean;
  /** The venue's name as the document heads it. */
  venueName: string;
  /** Whether the document is a receipt, which carries the member's link. */
  loyalty: boolean;
  render: (paper: Paper) => Promise<RenderedDocument>;
};

const S = 'corvanto.email_sheet.';

type Notice = { tone: 'status' | 'alert'; text: string };

const orderNumberOf = (order: OrderView) => (order.orderNumber !== null ? String(order.orderNumber) : order.id.slice(-6));

export function EmailPanel({ offer }: { offer: EmailOffer }) {
  const { t } = useT();
  const [settings, setSettings] = useState<EmailSettings | null>(null);
  const [address, setAddress] = useState('');
  const [paper, setPaper] = useState<Paper>('roll');
  const [language, setLanguage] = useState('en');
  const [sending, setSending] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [saveNotice, setSaveNotice] = useState<Notice | null>(null);
  // The address the customer's record holds: null without a readable record, '' when it has none.
  const [recorded, setRecorded] = useState<string | null>(null);
  // Ticked by staff; starts ticked only where the record has no address to lose.
  const [keep, setKeep] = useState<boolean | null>(null);
  const staff = useStaffState();
  const deviceId = useDeviceId();
  const offersSave = offersAddressSave(address, recorded, holdsPermission('customers.write', staff));
  useEffect(() => {
    let live = true;
    void (async () => {
      const [read, record] = await Promise.all([readEmailSettings().catch(() => null), customerRecord(offer.order).catch(() => null)]);
      if (!live) return;
      if (read === null) return setNotice({ tone: 'alert', text: t(`${S}unreadable`) });
      setSettings(read);
      setPaper(offer.canPage && read.attachment === 'page' ? 'page' : 'roll');
      setLanguage(read.languages[0] ?? 'en');
      const proposed = record?.fields.email?.trim() ?? '';
      setRecorded(record === null ? null : proposed);
      setAddress((typed) => typed || proposed);
    })();
    return () => {
      live = false;
    };
    // Read once for each opening of the sheet.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  if (settings === null) return notice ? <p role="alert">{notice.text}</p> : <p role="status">{t('common.loading')}</p>;
  if (!settings.enabled) return <p className="pay-view__note">{t(`${S}off`)}</p>;
  if (settings.documents[offer.kind] === false) return <p className="pay-view__note">{t(`${S}document_off`)}</p>;
  const send = async () => {
    const to = address.trim();
    if (!isRecipientForm(to)) return setNotice({ tone: 'alert', text: t(`${S}not_an_address`) });
    setSending(true);
    setNotice(null);
    setSaveNotice(null);
    const saving = offersSave && (keep ?? recorded === '');
    try {
      const document = await offer.render(paper);
      const loyaltyLink = offer.loyalty ? await loyaltyLinkFor(offer.order.customerId, settings).catch(() => null) : null;
      await mailDocument({
        kind: offer.kind, subjectId: offer.subjectId, orderId: offer.order.id, customerId: offer.order.customerId, recipient: to, language,
        variant: `${offer.variant}-${paper}`, venueName: offer.venueName, orderNumber: orderNumberOf(offer.order), date: offer.order.businessDate, document, loyaltyLink,
      }, settings);
      setNotice({ tone: 'status', text: t(`${S}queued`, { address: isolateLtr(to) }) });
    } catch (failure) {
      logger.warn(`document not e-mailed: ${errorText(failure)}`).catch(() => undefined);
      setNotice({ tone: 'alert', text: errorText(failure) || t(`${S}not_queued`) });
    }
    // The address is kept whether or not the message could be queued: it is the guest's either way.
    if (saving) {
      try {
        await saveCustomerAddress(offer.order, to, deviceId);
        setRecorded(to);
        setKeep(null);
        setSaveNotice({ tone: 'status', text: t(`${S}address_saved`) });
      } catch (failure) {
        logger.warn(`address not kept on the customer: ${errorText(failure)}`).catch(() => undefined);
        setSaveNotice({ tone: 'alert', text: errorText(failure) || t(`${S}address_not_saved`) });
      }
    }
    setSending(false);
  };
  return (
    <section className="email-panel" aria-label={t(`${S}title`)}>
      <label className="email-panel__field">
        <span>{t(`${S}address`)}</span>
        <input type="text" inputMode="email" autoComplete="off" value={address} onChange={(e) => setAddress(e.target.value)} />
      </label>
      {offer.canPage ? (
        <label className="email-panel__field">
          <span>{t(`${S}paper`)}</span>
          <select value={paper} onChange={(e) => setPaper(e.target.value === 'page' ? 'page' : 'roll')}>
            <option value="page">{t(`${S}paper_page`)}</option>
            <option value="roll">{t(`${S}paper_roll`)}</option>
          </select>
        </label>
      ) : null}
      {settings.languages.length > 1 ? (
        <label className="email-panel__field">
          <span>{t(`${S}language`)}</span>
          <select value={language} onChange={(e) => setLanguage(e.target.value)}>
            {settings.languages.map((l) => <option key={l} value={l}>{l}</option>)}
          </select>
        </label>
      ) : null}
      {offersSave ? (
        <label className="pay-check email-panel__keep">
          <input type="checkbox" checked={keep ?? recorded === ''} onChange={(e) => setKeep(e.currentTarget.checked)} />
          <span>{t(recorded === '' ? `${S}save_address` : `${S}replace_address`)}</span>
        </label>
      ) : null}
      <button type="button" className="till-button till-button--primary" disabled={sending} onClick={() => void send()}>
        {sending ? t('corvanto.order.working') : t(`${S}send`)}
      </button>
      {notice ? <p className="pay-view__note" role={notice.tone}>{notice.text}</p> : null}
      {saveNotice ? <p className="pay-view__note" role={saveNotice.tone}>{saveNotice.text}</p> : null}
    </section>
  );
}
