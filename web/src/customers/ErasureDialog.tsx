// Erasing a guest for good: the preview of what goes and what stays, and the guest's name typed
// to confirm. Open orders or bookings hold it back until they are settled.
import { useEffect, useId, useState } from 'react';

import { guestName } from '../format/guest-name';
import { commands } from '../generated/bindings';
import type { CustomerErasurePreview, CustomerView } from '../generated/records';
import { useT } from '../i18n/react';
import type { Submit } from '../staff/commands';
import { TillDialog } from '../ui/Dialog';
import { confirmsName } from './rules';

const E = 'corvanto.customers.erase.';

export function erasureBlocked(preview: CustomerErasurePreview | null): boolean {
  return preview === null || preview.erased || preview.blockingOrders > 0 || preview.blockingBookings > 0;
}

export function ErasureDialog({ customer, submit, onClose, onErased }: { customer: CustomerView; submit: Submit; onClose: () => void; onErased: () => void }) {
  const { t } = useT();
  const inputId = useId();
  const [preview, setPreview] = useState<CustomerErasurePreview | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [typed, setTyped] = useState('');
  const [sending, setSending] = useState(false);
  const name = customer.fields.displayName;

  useEffect(() => {
    commands.customerErasurePreview({ customerId: customer.customerId }).then(
      (r) => (r.status === 'ok' ? setPreview(r.data) : setFailed(typeof r.error === 'string' ? r.error : r.error.kind === 'rejected' ? r.error.rejection.message : r.error.message)),
      (error: unknown) => setFailed(String(error)),
    );
  }, [customer.customerId]);

  const enabled = !erasureBlocked(preview) && confirmsName(typed, name) && !sending;
  const erase = async () => {
    setSending(true);
    const done = await submit('customer.erase', { customerId: customer.customerId }).finally(() => setSending(false));
    if (done) {
      onClose();
      onErased();
    }
  };

  const footer = (
    <button type="button" className="till-button till-button--danger" disabled={!enabled} onClick={() => void erase()}>{t(`${E}button`)}</button>
  );
  return (
    <TillDialog title={t(`${E}title`, { name: guestName(name) })} onClose={onClose} cancel="till" footer={footer}>
      {failed ? <p role="alert">{t(`${E}preview_failed`, { reason: failed })}</p> : null}
      {!preview && !failed ? <p role="status">{t('common.loading')}</p> : null}
      {preview ? (
        <div className="customer-erasure">
          {preview.blockingOrders > 0 ? <p className="customer-warning" role="alert">{t(`${E}open_orders`, { count: preview.blockingOrders })}</p> : null}
          {preview.blockingBookings > 0 ? <p className="customer-warning" role="alert">{t(`${E}open_bookings`, { count: preview.blockingBookings })}</p> : null}
          <h3>{t(`${E}goes`)}</h3>
          <ul>
            <li>{t(`${E}goes_details`)}</li>
            {preview.loyalty.length > 0 ? <li>{t(preview.loyaltyShared ? `${E}goes_loyalty_shared` : `${E}goes_loyalty`, { count: preview.loyalty.length })}</li> : null}
            <li>{t(`${E}goes_history`)}</li>
          </ul>
          <h3>{t(`${E}stays`)}</h3>
          <ul>
            <li>{t(`${E}stays_orders`, { count: preview.orders })}</li>
            <li>{t(`${E}stays_exemption`)}</li>
            {preview.keptDocuments.map((d) => (
              <li key={d.id}>{t(`${E}stays_document`, { kind: t(`${E}document_${d.kind === 'waybill' ? 'waybill' : 'invoice'}`), number: d.number ?? '—', date: d.businessDate })}</li>
            ))}
          </ul>
          <p className="customer-field__note">{t(`${E}backups`)}</p>
          <label htmlFor={inputId}>{t(`${E}type_name`, { name })}</label>
          <input id={inputId} className="customer-input" autoComplete="off" value={typed} onChange={(event) => setTyped(event.target.value)} />
        </div>
      ) : null}
    </TillDialog>
  );
}
