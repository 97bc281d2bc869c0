// The e-mail outbox on the settings tab: the newest 100 e-mails, all or of one status, read
// again whenever an e-mail is queued, sent or failed. A failed, refused or cancelled e-mail can
// be sent again; a queued one cancelled, after a second tap.
import { useCallback, useEffect, useState } from 'react';

import { formatDateTime } from '../format/dates';
import { commands } from '../generated/bindings';
import type { EmailOutboxRow } from '../generated/records';
import { OUTBOX_EVENT } from '../mail/drain';
import { listen } from '../events';
import { useT } from '../i18n/react';
import { errorText } from '../logger';
import { settingsActor } from '../staff/settings-actor';
import { mayCancel, mayResend, OUTBOX_STATUSES, statusWord, type OutboxStatus } from '../documents/mail-rules';
import { Choice, FieldRow } from '../ui/settings-rows';

const S = 'corvanto.email_tab.';

export function EmailOutbox({ onResent }: { onResent: () => void }) {
  const { t } = useT();
  const [status, setStatus] = useState<OutboxStatus | ''>('');
  const [rows, setRows] = useState<EmailOutboxRow[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const read = useCallback(async () => {
    const answer = await commands.emailOutboxList({ filter: { status: status || null, kind: null, recipient: null }, limit: 100, offset: 0 });
    if (answer.status === 'ok') {
      setRows(answer.data);
      setFailure(null);
    } else setFailure(errorText(answer.error));
  }, [status]);
  useEffect(() => {
    void read();
    return listen(OUTBOX_EVENT, () => void read());
  }, [read]);

  const act = async (row: EmailOutboxRow, run: () => Promise<{ status: 'ok' } | { status: 'error'; error: unknown }>, after?: () => void) => {
    setBusy(row.id);
    try {
      const answer = await run();
      if (answer.status === 'error') setFailure(errorText(answer.error));
      else after?.();
    } finally {
      setBusy(null);
      setConfirming(null);
      await read();
    }
  };
  const resend = (row: EmailOutboxRow) => act(row, () => commands.emailOutboxResend({ id: row.id, actor: settingsActor() ?? '' }), onResent);
  const cancel = (row: EmailOutboxRow) => act(row, () => commands.emailOutboxCancel({ id: row.id, actor: settingsActor() ?? '' }));
  const options = [{ value: '' as const, label: t(`${S}outbox_all`) }, ...OUTBOX_STATUSES.map((s) => ({ value: s, label: t(`${S}status_${s}`) }))];
  return (
    <section className="settings-block" aria-label={t(`${S}outbox_title`)}>
      <h2 className="settings-block__title">{t(`${S}outbox_title`)}</h2>
      <p className="settings-row__hint">{t(`${S}outbox_hint`)}</p>
      <FieldRow label={t(`${S}outbox_show`)}>
        {(id) => <Choice id={id} value={status} options={options} onChange={setStatus} />}
      </FieldRow>
      {failure !== null ? <p role="alert">{failure}</p> : null}
      {rows === null ? <p role="status">{t('common.loading')}</p> : rows.length === 0 ? <p>{t(`${S}outbox_empty`)}</p> : (
        <ul className="email-outbox" aria-label={t(`${S}outbox_list`)}>
          {rows.map((row) => (
            <li key={row.id} className="email-outbox__row" aria-label={`${row.recipient} ${statusWord(row.status)}`}>
              <div className="email-outbox__facts">
                <strong className="email-outbox__recipient">{row.recipient}</strong>
                <span>{t(`${S}status_${row.status}`, { defaultValue: statusWord(row.status) })}</span>
                <span>{t(`${S}kind_${row.kind}`, { defaultValue: row.kind })}</span>
                <span>{formatDateTime(row.requestedAt)}</span>
                {row.attempts > 0 ? <span>{t(`${S}attempts`, { count: row.attempts })}</span> : null}
              </div>
              {row.lastError ? <p className="settings-row__hint email-outbox__error">{row.lastError}</p> : null}
              <div className="email-outbox__actions">
                {mayResend(row) ? (
                  <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => void resend(row)}>{t(`${S}resend`)}</button>
                ) : null}
                {mayCancel(row) && confirming !== row.id ? (
                  <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => setConfirming(row.id)}>{t(`${S}cancel`)}</button>
                ) : null}
                {mayCancel(row) && confirming === row.id ? (
                  <>
                    <span>{t(`${S}cancel_confirm`)}</span>
                    <button type="button" className="till-button till-button--danger" disabled={busy !== null} onClick={() => void cancel(row)}>{t(`${S}cancel_yes`)}</button>
                    <button type="button" className="till-button" onClick={() => setConfirming(null)}>{t(`${S}cancel_keep`)}</button>
                  </>
                ) : null}
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
