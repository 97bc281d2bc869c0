// The e-mails sent for one order (its receipts, bills and checks), newest first, read again
// whenever the outbox moves: each with its recipient, state and last failure, and "Resend" for one
// that failed, was refused or was cancelled, which is delivered at once, as the outbox's own list does.
import { useCallback, useEffect, useState } from 'react';

import { mayResend, statusWord } from '../documents/mail-rules';
import { drainOutbox, OUTBOX_EVENT } from '../mail/drain';
import { listen } from '../events';
import { formatDateTime } from '../format/dates';
import { commands } from '../generated/bindings';
import type { EmailOutboxRow } from '../generated/records';
import { useT } from '../i18n/react';
import { errorText } from '../logger';
import { staffState } from '../staff/state';

const S = 'corvanto.email_tab.';

export function OrderEmails({ orderId }: { orderId: string }) {
  const { t } = useT();
  const [rows, setRows] = useState<EmailOutboxRow[]>([]);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const read = useCallback(async () => {
    const answer = await commands.emailOutboxForOrder({ orderId }).catch(() => null);
    if (answer?.status === 'ok') setRows([...answer.data].sort((a, b) => b.requestedAt.localeCompare(a.requestedAt)));
  }, [orderId]);
  useEffect(() => {
    void read();
    return listen(OUTBOX_EVENT, () => void read());
  }, [read]);
  const resend = async (row: EmailOutboxRow) => {
    setBusy(row.id);
    try {
      const answer = await commands.emailOutboxResend({ id: row.id, actor: staffState.get().staff?.id ?? '' });
      setFailure(answer.status === 'error' ? errorText(answer.error) : null);
      if (answer.status === 'ok') void drainOutbox();
    } finally {
      setBusy(null);
      await read();
    }
  };
  if (rows.length === 0) return null;
  return (
    <section className="order-emails" role="region" aria-label={t('corvanto.orders.email_history')}>
      <h3>{t('corvanto.orders.email_history')}</h3>
      {failure !== null ? <p role="alert">{failure}</p> : null}
      <ul className="order-emails__list">
        {rows.map((row) => (
          <li key={row.id} className="order-emails__row">
            <div className="order-emails__facts">
              <strong>{row.recipient}</strong>
              <span>{t(`${S}status_${row.status}`, { defaultValue: statusWord(row.status) })}</span>
              <span>{t(`${S}kind_${row.kind}`, { defaultValue: row.kind })}</span>
              <span>{formatDateTime(row.requestedAt)}</span>
            </div>
            {row.lastError ? <p className="orders-page__muted">{row.lastError}</p> : null}
            {mayResend(row) ? (
              <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => void resend(row)}>
                {t(`${S}resend`)}
              </button>
            ) : null}
          </li>
        ))}
      </ul>
    </section>
  );
}
