// The history tab: finished platform orders, newest first, with their filters, 50 at a time.
import { useCallback, useEffect, useMemo, useState } from 'react';

import { formatTimeOnly } from '../format/dates';
import { commands } from '../generated/bindings';
import type { ExternalOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { onAnyEvent } from '../platform/client';
import { staffNoticeText } from '../platform/staff-notice';
import { platformLabel } from '../platform/platforms';
import { HISTORY_PAGE, HISTORY_STATUSES, filteredHistory, finalStatus, stateReasonText, type HistoryFilter, type HistoryStatus, type Period } from './history';
import { endedAt } from './lanes';

const STATUS_KEYS: Record<HistoryStatus, string> = {
  completed: 'corvanto.reservations.status_completed',
  picked_up: 'corvanto.delivery.courier_status_picked_up',
  rejected: 'corvanto.delivery_page.status_rejected',
  cancelled: 'corvanto.delivery.courier_status_cancelled',
  failed: 'corvanto.email_tab.status_failed',
};
const PERIOD_KEYS: Record<Period, string> = {
  day: 'corvanto.delivery_page.period_day', week: 'corvanto.reports.range.last7', all: 'corvanto.order.category_all',
};

export function HistoryTab() {
  const { t } = useT();
  const [rows, setRows] = useState<ExternalOrderView[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [filter, setFilter] = useState<HistoryFilter>({ platform: null, status: null, period: 'day', search: '' });
  const [pages, setPages] = useState(1);
  const reload = useCallback(() => void commands.listExternalOrders({ includeHandled: true }).then((a) => {
    setFailed(a.status !== 'ok');
    if (a.status === 'ok') setRows(a.data);
  }, () => setFailed(true)), []);
  useEffect(() => {
    reload();
    return onAnyEvent((event) => {
      if (!event || event.type.startsWith('external_order.')) reload();
    });
  }, [reload]);
  const now = Date.now();
  const shown = useMemo(() => filteredHistory(rows ?? [], filter, now), [rows, filter, now]);
  const platforms = useMemo(() => [...new Set((rows ?? []).map((r) => r.platform))].sort(), [rows]);
  const change = (patch: Partial<HistoryFilter>) => {
    setFilter((f) => ({ ...f, ...patch }));
    setPages(1);
  };
  return (
    <div className="delivery-history">
      {failed ? (
        <div className="delivery-board__failed" role="alert">
          <span>{t('corvanto.delivery_page.read_failed')}</span>
          <button type="button" className="till-button till-button--outline" onClick={reload}>{t('common.retry')}</button>
        </div>
      ) : null}
      <div className="delivery-board__filters">
        <input className="till-input" type="search" aria-label={t('common.search')} placeholder={t('common.search')} value={filter.search}
          onChange={(e) => change({ search: e.target.value })} />
        <select className="till-input" aria-label={t('corvanto.documents_tab.rule_platform')} value={filter.platform ?? ''}
          onChange={(e) => change({ platform: e.target.value || null })}>
          <option value="">{t('corvanto.reports.sales.all_platforms')}</option>
          {platforms.map((p) => <option key={p} value={p}>{platformLabel(p)}</option>)}
        </select>
        <select className="till-input" aria-label={t('corvanto.staff_tab.status')} value={filter.status ?? ''}
          onChange={(e) => change({ status: HISTORY_STATUSES.find((s) => s === e.target.value) ?? null })}>
          <option value="">{t('corvanto.delivery_page.all_statuses')}</option>
          {HISTORY_STATUSES.map((s) => <option key={s} value={s}>{t(STATUS_KEYS[s])}</option>)}
        </select>
        <select className="till-input" aria-label={t('corvanto.orders.period')} value={filter.period}
          onChange={(e) => change({ period: e.target.value === 'week' ? 'week' : e.target.value === 'all' ? 'all' : 'day' })}>
          {(['day', 'week', 'all'] as const).map((p) => <option key={p} value={p}>{t(PERIOD_KEYS[p])}</option>)}
        </select>
      </div>
      {rows !== null && shown.length === 0 ? <p>{t('corvanto.delivery_page.no_history')}</p> : null}
      <ul className="delivery-history__list">
        {shown.slice(0, pages * HISTORY_PAGE).map((r) => {
          const reason = stateReasonText(r, t);
          return (
            <li key={r.id} className="delivery-card">
              <strong>{platformLabel(r.platform, r.platformBrand)} {r.displayCode ? `#${r.displayCode}` : ''}</strong>
              <span>{t(STATUS_KEYS[finalStatus(r)])} · {formatTimeOnly(endedAt(r))}</span>
              {reason ? <span className="delivery-card__info">{reason}</span> : null}
              {r.staffNotice ? <span className="delivery-card__error" role="note">{staffNoticeText(r.staffNotice, r.platform, r.platformBrand)}</span> : null}
              {r.customerName ? <span>{r.customerName}</span> : null}
            </li>
          );
        })}
      </ul>
      {shown.length > pages * HISTORY_PAGE ? (
        <button type="button" className="till-button till-button--outline" onClick={() => setPages((n) => n + 1)}>{t('corvanto.b2b.more')}</button>
      ) : null}
    </div>
  );
}
