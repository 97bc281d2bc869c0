// "Email purchase order": the supplier's address proposed, the order's document queued in the
// outbox as the person signed in, in the language the screen speaks. Without a way to send it,
// the dialog says mail is not set up and queues nothing.
import { useEffect, useState } from 'react';

import { renderTablePage, sheetOf, type TablePage } from '../documents/page';
import { mailDocument, readEmailSettings, type EmailSettings } from '../documents/mail';
import { isRecipientForm } from '../mail/compose';
import type { PurchaseOrder } from '../generated/records';
import { useT } from '../i18n/react';
import { readSettingOrNull } from '../platform/client';
import { errorText, logger } from '../logger';
import { staffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { documentFileName } from './document';
import { isolateLtr } from '../i18n/i18n';

const E = 'corvanto.purchasing.email.';

// The sheet a saved page takes: the venue's country's paper, as the page's own preview saves it.
const pageSheet = async () => sheetOf(undefined, await readSettingOrNull('venue.country'));

/** Whether the venue can send an order at all: on, purchase orders allowed, a transport and a sender, someone signed in. */
export const canMail = (s: EmailSettings, signedIn: boolean) =>
  s.enabled && s.documents.purchase_order !== false && s.transport !== null && s.sender.fromAddress.trim() !== '' && signedIn;

export function EmailDialog({ order, page, onClose }: { order: PurchaseOrder; page: Omit<TablePage, 'sheet'>; onClose: () => void }) {
  const { t, language } = useT();
  const [settings, setSettings] = useState<EmailSettings | null | 'failed'>(null);
  const [address, setAddress] = useState(order.supplier.email.trim());
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<{ tone: 'status' | 'alert'; text: string } | null>(null);
  useEffect(() => {
    let live = true;
    readEmailSettings().then((s) => live && setSettings(s), () => live && setSettings('failed'));
    return () => {
      live = false;
    };
  }, []);
  const ready = settings !== null && settings !== 'failed' && canMail(settings, staffState.get().staff !== null);
  const send = async () => {
    if (!ready || settings === null) return;
    const to = address.trim();
    if (!isRecipientForm(to)) return setNotice({ tone: 'alert', text: t(`${E}not_an_address`) });
    setBusy(true);
    setNotice(null);
    try {
      const pdf = await renderTablePage({ ...page, sheet: await pageSheet() });
      const row = await mailDocument({
        kind: 'purchase_order', subjectId: `${order.id}:${order.revision}`, orderId: null, customerId: null, recipient: to, language, variant: 'page',
        venueName: page.headerLines[0] ?? '', orderNumber: order.reference.trim() || order.id, date: '',
        document: { pdf, fileName: `${documentFileName(order)}.pdf`, title: page.title, totals: [] },
      }, settings);
      setNotice({ tone: 'status', text: t(row.status === 'sent' ? `${E}sent` : `${E}queued`, { address: isolateLtr(to) }) });
    } catch (failure) {
      logger.warn(`purchase order not e-mailed: ${errorText(failure)}`).catch(() => undefined);
      setNotice({ tone: 'alert', text: errorText(failure) || t(`${E}not_queued`) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <TillDialog title={t(`${E}title`)} onClose={onClose} footer={
      <>
        <button type="button" className="till-button" onClick={onClose}>{t('common.close')}</button>
        {ready ? <button type="button" className="till-button till-button--primary" disabled={busy} onClick={() => void send()}>{t(`${E}send`)}</button> : null}
      </>
    }>
      {settings === null ? <p role="status">{t('common.loading')}</p> : !ready ? <p role="alert">{t(`${E}not_set_up`)}</p> : (
        <label className="stock-field">
          <span>{t(`${E}address`)}</span>
          <input type="text" inputMode="email" autoComplete="off" value={address} onChange={(e) => setAddress(e.target.value)} />
        </label>
      )}
      {notice ? <p className="pay-view__note" role={notice.tone}>{notice.text}</p> : null}
    </TillDialog>
  );
}
