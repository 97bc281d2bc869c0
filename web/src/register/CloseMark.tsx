// The state of each day's close at the back office, in the register history: its mark, and the
// detail with "Try again" for a close that sending again can help.
import { useCallback, useEffect, useState } from 'react';

import { buildClose, closeError, closeStateOf, closeWarnings, pushBuiltClose } from '../backoffice';
import { backofficeStatus, failureMessage, inTraining } from '../platform/backoffice-client';
import { formatDateTime } from '../format/dates';
import { commands } from '../generated/bindings';
import type { CloseQueueRow } from '../generated/records';
import { useT } from '../i18n/react';
import { showToast } from '../platform/toasts';
import { TillDialog } from '../ui/Dialog';

const R = 'corvanto.register.';

/** The close queue by business date while this device is connected to a back office (not in training); null otherwise. */
export function useCloseStates(): { rows: Map<string, CloseQueueRow> | null; reload: () => Promise<void> } {
  const [rows, setRows] = useState<Map<string, CloseQueueRow> | null>(null);
  const [shown, setShown] = useState<boolean | null>(null);
  useEffect(() => {
    // Decided once, when the page opens.
    void Promise.all([backofficeStatus(), commands.getDeviceProfile().catch(() => null)]).then(([status, profile]) =>
      setShown(status?.paired === true && !inTraining(profile)));
  }, []);
  const reload = useCallback(async () => {
    if (!shown) return;
    const list = await commands.closeQueueList().catch(() => null);
    if (list && list.status === 'ok') setRows(new Map(list.data.map((row) => [row.businessDate, row])));
  }, [shown]);
  useEffect(() => {
    void reload();
  }, [reload]);
  return { rows: shown ? rows ?? new Map() : null, reload };
}

function markText(row: CloseQueueRow, t: (key: string, values?: Record<string, unknown>) => string): string | null {
  switch (closeStateOf(row)) {
    case 'sent':
      return t(`${R}close_mark_sent`, { when: row.pushedAt ? formatDateTime(row.pushedAt) : '' });
    case 'rejected':
      return t(`${R}close_mark_refused`, { reason: closeError(row.lastError)?.code ?? '' });
    case 'waiting':
      return t(`${R}close_mark_waiting`, { count: row.attempts });
    default:
      return null;
  }
}

export function CloseMark({ row, onOpen }: { row: CloseQueueRow | undefined; onOpen: (row: CloseQueueRow) => void }) {
  const { t } = useT();
  if (!row) return null;
  const state = closeStateOf(row);
  return (
    <button type="button" className={state === 'rejected' ? 'register-close-mark register-warning' : 'register-close-mark'} onClick={() => onOpen(row)}>
      {markText(row, t)}
    </button>
  );
}

export function CloseDetail({ row, onClose, onDone }: { row: CloseQueueRow; onClose: () => void; onDone: () => void }) {
  const { t } = useT();
  const [working, setWorking] = useState(false);
  const state = closeStateOf(row);
  const error = closeError(row.lastError);
  const warnings = closeWarnings(row.warnings);
  const retry = state !== 'sent' && (error === null || error.retryable);
  const again = async () => {
    setWorking(true);
    try {
      const built = await buildClose(row.businessDate);
      if (!built.ok) throw new Error(built.error);
      const pushed = await pushBuiltClose(row.businessDate);
      if (!pushed.ok) throw new Error(pushed.error);
      const { report } = pushed;
      if (report.pushed.some((p) => p.date === row.businessDate)) {
        showToast({ tone: 'success', title: t(`${R}close_reached`, { date: row.businessDate }) });
        onDone();
        return;
      }
      const reason = [...report.retrying, ...report.rejected].find((r) => r.date === row.businessDate)?.reason;
      showToast({ tone: 'info', title: t(`${R}close_still_queued`, { date: row.businessDate }), ...(reason ? { detail: reason } : {}) });
    } catch (failure) {
      showToast({ tone: 'error', title: failureMessage(failure, t(`${R}close_resend_failed`)) });
    } finally {
      setWorking(false);
    }
  };
  const status = state === 'sent' ? 'sent' : state === 'rejected' ? 'refused' : 'waiting';
  return (
    <TillDialog title={t(`${R}close_detail_title`, { date: row.businessDate })} onClose={onClose} footer={(
      <>
        <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>
        {retry ? (
          <button type="button" className="till-button till-button--primary" disabled={working} onClick={() => void again()}>
            {working ? t('common.working') : t(`${R}close_try_again`)}
          </button>
        ) : null}
      </>
    )}>
      <dl className="register-figures">
        <dt>{t(`${R}close_status`)}</dt>
        <dd>{t(`${R}close_status_${status}`)}</dd>
        <dt>{t(`${R}close_attempts`)}</dt>
        <dd>{row.attempts}</dd>
        {state === 'sent' && row.pushedAt ? (
          <>
            <dt>{t(`${R}close_accepted`)}</dt>
            <dd>{formatDateTime(row.pushedAt)}</dd>
          </>
        ) : null}
      </dl>
      {error ? (
        <div role="note">
          <p><strong>{error.code}</strong>{error.detail ? ` — ${error.detail}` : ''}</p>
          <p>{t(error.known ? `${R}close_error_${error.code}` : `${R}close_error_unknown`)}</p>
        </div>
      ) : null}
      {warnings.length > 0 ? (
        <div role="note">
          <p>{t(`${R}close_flagged`)}</p>
          <ul>{warnings.map((code) => <li key={code}>{['VAT_MISMATCH', 'PAYMENT_SUM_MISMATCH', 'UNKNOWN_ITEM'].includes(code) ? `${code} — ${t(`${R}close_warning_${code}`)}` : code}</li>)}</ul>
        </div>
      ) : null}
    </TillDialog>
  );
}
