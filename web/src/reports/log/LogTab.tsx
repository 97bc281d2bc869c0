// The log tab: the venue's event log over a period, by kind, person and free text, newest first;
// each event opens to its raw record. Events that arrive meanwhile are counted, not loaded.
import { Fragment, useEffect, useRef, useState } from 'react';

import { formatBusinessDateWithWeekday, formatTimeOnly } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { EventLogRow, EventTypeCount, StaffView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { onAnyEvent } from '../../platform/client';
import { presetRange, type DateRange, type DefaultRange } from '../frame/ranges';
import { Choice } from '../frame/cards';
import { RangePicker } from '../frame/RangePicker';
import { kindName } from '../../format/event-line';
import { actorOf, ANY, describe, logRequest, rawPayload, SYSTEM_ACTORS } from './log';
import { isolateLtr } from '../../i18n/i18n';

type Status = 'loading' | 'ok' | 'error';
const SETTLE_MS = 250;

/** The text as it stood `ms` after its last change. */
export function useSettled(text: string, ms: number): string {
  const [settled, setSettled] = useState(text);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(text), ms);
    return () => clearTimeout(timer);
  }, [text, ms]);
  return settled;
}

export function LogTab({ today, defaultRange }: { today: string; defaultRange: DefaultRange }) {
  const { t, language } = useT();
  const [range, setRange] = useState<DateRange>(() => presetRange(defaultRange, today));
  const [kind, setKind] = useState(ANY);
  const [actor, setActor] = useState(ANY);
  const [search, setSearch] = useState('');
  const settled = useSettled(search, SETTLE_MS);
  const [rows, setRows] = useState<EventLogRow[]>([]);
  const [truncated, setTruncated] = useState(false);
  const [counts, setCounts] = useState<EventTypeCount[]>([]);
  const [status, setStatus] = useState<Status>('loading');
  const [staff, setStaff] = useState<StaffView[]>([]);
  const [opened, setOpened] = useState<Set<string>>(new Set());
  const [arrived, setArrived] = useState(0);
  const [again, setAgain] = useState(0);
  const generation = useRef(0);

  useEffect(() => {
    commands.getStaff().then((r) => r.status === 'ok' && setStaff(r.data), () => undefined);
  }, []);
  useEffect(() => onAnyEvent(() => setArrived((n) => n + 1)), []);
  useEffect(() => {
    const mine = ++generation.current;
    const request = logRequest({ range, kind, actor, query: settled });
    setStatus('loading');
    Promise.all([
      commands.eventLog(request.log).then((r) => (r.status === 'ok' ? r.data : null), () => null),
      commands.eventTypeCounts(request.counts).then((r) => (r.status === 'ok' ? r.data : []), () => []),
    ]).then(([log, kinds]) => {
      if (mine !== generation.current) return;
      setRows(log ? log.rows : []);
      setTruncated(log ? log.truncated : false);
      setStatus(log ? 'ok' : 'error');
      setCounts(kinds);
      setArrived(0);
      setOpened(new Set());
    });
  }, [range.preset, range.from, range.to, kind, actor, settled, again]);

  const nameOf = (id: string) => staff.find((s) => s.id === id)?.name;
  const details = { t, money: formatMoney, staffName: nameOf, methodLabel: (id: string) => {
    const key = `corvanto.method.${id}`;
    const text = t(key);
    return text === key ? undefined : text;
  } };
  const period = range.preset === 'custom' && range.from && range.to
    ? `${formatBusinessDateWithWeekday(range.from, language)} – ${formatBusinessDateWithWeekday(range.to, language)}`
    : t(`corvanto.reports.range.${range.preset}`);
  const toggle = (key: string) => setOpened((current) => {
    const next = new Set(current);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  });

  return (
    <div className="reports-log">
      <div className="reports-range">
        <RangePicker range={range} today={today} onChange={setRange} withAll />
        <Choice label={t('corvanto.event_log.any_type')} value={kind} onChange={setKind} options={[
          { value: ANY, label: t('corvanto.event_log.any_type') },
          ...counts.map((c) => ({ value: c.eventType, label: t('corvanto.event_log.type_option', { type: kindName(c.eventType, t), count: c.count }) })),
          ...(kind !== ANY && !counts.some((c) => c.eventType === kind) ? [{ value: kind, label: kindName(kind, t) }] : []),
        ]} />
        <Choice label={t('corvanto.event_log.any_actor')} value={actor} onChange={setActor} options={[
          { value: ANY, label: t('corvanto.event_log.any_actor') },
          ...SYSTEM_ACTORS.map((a) => ({ value: a, label: t('corvanto.event_log.system_actor') })),
          ...staff.map((s) => ({ value: s.id, label: s.name })),
        ]} />
        <label className="reports-field">
          <span>{t('corvanto.event_log.search_placeholder')}</span>
          <input type="search" value={search} placeholder={t('corvanto.event_log.search_placeholder')} onChange={(event) => setSearch(event.target.value)} />
        </label>
        {arrived > 0 ? (
          <button type="button" className="till-button" onClick={() => setAgain((n) => n + 1)}>{t('corvanto.event_log.arrived', { count: arrived })}</button>
        ) : null}
      </div>
      {status === 'error' ? <p role="alert" className="reports-notice reports-notice--danger">{t('corvanto.event_log.load_failed')}</p> : (
        <>
          <p role="status">{status === 'loading' ? t('corvanto.event_log.loading') : t('corvanto.event_log.scope', { count: rows.length, period })}</p>
          {status === 'ok' && truncated ? <p role="status" className="reports-notice reports-notice--warning">{t('corvanto.event_log.truncated', { count: rows.length })}</p> : null}
          {status === 'ok' && rows.length === 0 ? <p>{t('corvanto.event_log.empty')}</p> : null}
          {rows.length > 0 ? (
            <ul className="reports-log__rows" aria-label={t('corvanto.event_log.tab')}>
              {rows.map((row, i) => {
                const key = `${row.epoch}:${row.seq}`;
                const shown = describe(row, details);
                const open = opened.has(key);
                return (
                  <Fragment key={key}>
                    {i === 0 || rows[i - 1]!.businessDate !== row.businessDate ? (
                      <li className="reports-log__day"><h3>{formatBusinessDateWithWeekday(row.businessDate, language)}</h3></li>
                    ) : null}
                    <li className="reports-log__row">
                      <button type="button" className="reports-log__toggle" aria-expanded={open} onClick={() => toggle(key)}>
                        <span className="reports-log__time">{formatTimeOnly(row.createdAt)}</span>
                        <span className="reports-log__what">{shown.label}{shown.detail ? <span className="reports-hint">{` · ${shown.detail}`}</span> : null}</span>
                        {row.orderNumber !== null ? <span>{t('corvanto.event_log.order_ref', { number: isolateLtr(String(row.orderNumber)) })}</span> : null}
                        <span>{actorOf(row, t)}</span>
                      </button>
                      {open ? (
                        <dl className="reports-log__record">
                          <dt>{t('corvanto.event_log.field_type')}</dt><dd>{row.eventType}</dd>
                          <dt>{t('corvanto.event_log.field_event_id')}</dt><dd>{row.eventId}</dd>
                          <dt>{t('corvanto.event_log.field_command_id')}</dt><dd>{row.commandId}</dd>
                          <dt>{t('corvanto.event_log.field_device')}</dt><dd>{row.deviceId}</dd>
                          {row.orderId ? <><dt>{t('corvanto.event_log.field_order')}</dt><dd>{row.orderId}</dd></> : null}
                          <dt>{t('corvanto.event_log.field_payload')}</dt><dd><pre>{rawPayload(row.payload)}</pre></dd>
                        </dl>
                      ) : null}
                    </li>
                  </Fragment>
                );
              })}
            </ul>
          ) : null}
        </>
      )}
      <p className="reports-hint">{t('corvanto.event_log.what_it_leaves_out')}</p>
    </div>
  );
}
