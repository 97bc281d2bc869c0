// The day tab: one business date whole, live while it is today: the tiles, revenue by hour, by
// brand and channel, the payments and the give-aways.
import { useEffect, useState } from 'react';

import { formatBusinessDateWithWeekday, type Holiday } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { commands, type Envelope } from '../../generated/bindings';
import type { CloseQueueRow, DaySummaryView, MoneyStampRow, ReportDayRow, ReportHourRow, ReportPaymentRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { onAnyEvent } from '../../platform/client';
import { Card, channelName, Tile, ViewSwitch } from '../frame/cards';
import { BarChart, Expandable, RingChart } from '../frame/chart';
import { moneyHeldBack, moneyScope } from '../frame/money-scope';
import { MoneyNotice, shortHeldBack } from '../frame/MoneyNotice';
import { averageCheck, barSegments, chargeGroups, grossOf, shareOffered } from './day';

type Read<T> = T | 'failed' | undefined;
type Day = { queue: Read<CloseQueueRow[]>; summary: Read<DaySummaryView>; hourly: Read<ReportHourRow[]>; payments: Read<ReportPaymentRow[]>; dayRow: Read<ReportDayRow[]>; stamps: Read<MoneyStampRow[]> };

const settled = <T,>(read: Promise<Envelope<T>>): Promise<T | 'failed'> => read.then((r) => (r.status === 'ok' ? r.data : 'failed'), () => 'failed');
const RELOADING = /^(order|tender|register|refund|discount)\./;

export function DayTab({ today, master, rollover, holidays }: { today: string; master: boolean; rollover: number; brands: string[]; holidays: Holiday[] }) {
  const { t, language } = useT();
  const [date, setDate] = useState(today);
  const [reload, setReload] = useState(0);
  const [day, setDay] = useState<Day | null>(null);

  useEffect(() => onAnyEvent((event) => {
    if (!event || RELOADING.test(event.type) || event.type === 'item.comped' || event.type === 'item.voided') setReload((n) => n + 1);
  }), []);
  useEffect(() => {
    let live = true;
    const range = { from: date, to: date };
    Promise.all([
      settled(commands.getDaySummary({ businessDate: date })), settled(commands.reportHourly({ businessDate: date })),
      settled(commands.reportPaymentMix(range)), settled(commands.reportRangeDays(range)), settled(commands.reportMoneyStamps(range)),
      master ? settled(commands.closeQueueList()) : Promise.resolve(undefined),
    ]).then(([summary, hourly, payments, dayRow, stamps, queue]) => live && setDay({ summary, hourly, payments, dayRow, stamps, queue }));
    return () => {
      live = false;
    };
  }, [date, reload, master]);

  const holiday = holidays.find((h) => h.date === date);
  const queue = day?.queue;
  const close = Array.isArray(queue) ? queue.find((row) => row.businessDate === date && ['pending', 'pushed', 'rejected'].includes(row.status)) : undefined;
  const header = (
    <div className="reports-day__head">
      <label className="reports-field">
        <span>{t('corvanto.reports.day.pick_date')}</span>
        <input type="date" value={date} max={today} onChange={(event) => event.target.value && event.target.value <= today && setDate(event.target.value)} />
      </label>
      <span className="badge">{formatBusinessDateWithWeekday(date, language)}</span>
      {date === today ? <span className="badge badge--success">{t('corvanto.reports.day.live_badge')}</span> : null}
      {holiday ? <span className="badge badge--warning">{holiday.name || t('corvanto.reports.holiday')}</span> : null}
      {close ? <span className={`badge badge--${close.status === 'rejected' ? 'danger' : 'neutral'}`}>{t(`corvanto.reports.day.push_${close.status}`)}</span> : null}
    </div>
  );
  const rejected = close?.status === 'rejected' ? (
    <div role="alert" className="reports-notice reports-notice--danger">
      <p>{t('corvanto.reports.day.push_needs_manager')}</p>
      {close.lastError ? <p>{close.lastError}</p> : null}
      <p>{t('corvanto.reports.day.push_where')}</p>
    </div>
  ) : null;
  if (!day) return header;
  if (day.summary === 'failed' || !day.summary) {
    return (
      <>
        {header}
        <p role="alert" className="reports-notice reports-notice--danger">{t('corvanto.reports.load_failed')}</p>
      </>
    );
  }
  const summary = day.summary;
  const scope = moneyScope(day.stamps === 'failed' ? undefined : day.stamps);
  const held = moneyHeldBack(scope);
  const money = (minor: number) => (held ? '—' : formatMoney(minor));
  const dayRow = day.dayRow === 'failed' ? 'failed' : day.dayRow?.find((r) => r.businessDate === date);
  const average = dayRow === 'failed' ? null : averageCheck(dayRow);
  const failed = t('corvanto.reports.card_failed');

  return (
    <div className="reports-day">
      {header}
      {rejected}
      <MoneyNotice scope={scope} />
      <div className="reports-tiles">
        <Tile title={t('corvanto.reports.day.gross')} value={money(grossOf(summary))} caption={held ? shortHeldBack(scope, t) : t('corvanto.reports.day.gross_caption')} />
        <Tile title={t('corvanto.reports.day.orders')} value={String(summary.ordersClosed)}
          caption={t('corvanto.reports.day.orders_caption', { open: summary.ordersOpened, voided: summary.ordersVoided })} />
        <Tile title={t('corvanto.reports.day.avg_check')} value={average === null || held ? '—' : formatMoney(average)}
          caption={dayRow === 'failed' ? failed : t('corvanto.reports.day.avg_check_caption')} />
        <Tile title={t('corvanto.reports.day.guests')} value={dayRow !== 'failed' && dayRow && dayRow.guests > 0 ? String(dayRow.guests) : '—'}
          caption={dayRow === 'failed' ? failed : undefined} />
      </div>
      <Card title={t('corvanto.reports.day.hourly')}>
        <Hourly rows={day.hourly} rollover={rollover} held={held} title={t('corvanto.reports.day.hourly')} />
      </Card>
      <Card title={t('corvanto.reports.day.revenue')}>
        {held ? <p>{shortHeldBack(scope, t)}</p> : <Revenue summary={summary} />}
      </Card>
      <Card title={t('corvanto.reports.day.payments')}>
        {held ? <p>{shortHeldBack(scope, t)}</p> : <Payments summary={summary} rows={day.payments} tips={dayRow !== 'failed' ? (dayRow?.tipsMinor ?? 0) : 0} />}
      </Card>
      {summary.charges.length > 0 ? (
        <Card title={t('corvanto.reports.day.charges')} side={<span>{money(summary.charges.reduce((sum, c) => sum + c.amountMinor, 0))}</span>}>
          {held ? <p>{shortHeldBack(scope, t)}</p> : (
            <ul className="reports-rows">
              {chargeGroups(summary.charges).map((group) => (
                <li key={group.chargeId}>
                  <span>
                    {group.channels.length === 1 ? `${group.label} · ${channelName(t, group.channels[0]!.channel)}` : group.label}
                    {group.channels.length > 1 ? (
                      <span className="reports-hint">
                        {group.channels.map((c) => ` ${channelName(t, c.channel)} ${formatMoney(c.amountMinor)}`).join(' ·')}
                      </span>
                    ) : null}
                  </span>
                  <span>{formatMoney(group.amountMinor)}</span>
                </li>
              ))}
            </ul>
          )}
          <p className="reports-hint">{t('corvanto.reports.day.charges_basis')}</p>
        </Card>
      ) : null}
      <Card title={t('corvanto.reports.day.giveaways')}>
        <div className="reports-tiles">
          <Tile title={t('corvanto.reports.day.discounts')} value={money(summary.discountsMinor)} caption={t('corvanto.reports.day.discounts_info')} />
          <Tile title={t('corvanto.reports.day.comps')} value={money(summary.compsMinor)} caption={t('corvanto.reports.day.comps_info')} />
          <Tile title={t('corvanto.reports.day.voids')} value={money(summary.voidsMinor)} caption={t('corvanto.reports.day.voids_info')} />
          {summary.writeOffsMinor !== 0 ? <Tile title={t('corvanto.reports.day.write_offs')} value={money(summary.writeOffsMinor)} caption={t('corvanto.reports.day.write_offs_info')} /> : null}
        </div>
      </Card>
    </div>
  );
}



function Hourly({ rows, rollover, held, title }: { rows: Read<ReportHourRow[]>; rollover: number; held: boolean; title: string }) {
  const { t } = useT();
  if (rows === 'failed' || rows === undefined) return <p>{t('corvanto.reports.card_failed')}</p>;
  if (rows.length === 0) return <p>{t('corvanto.reports.day.hourly_empty')}</p>;
  const byHour = new Map(rows.map((r) => [r.hour, r]));
  const bars = Array.from({ length: 24 }, (_, i) => {
    const hour = (rollover + i) % 24;
    const row = byHour.get(hour);
    const value = held ? (row?.orders ?? 0) : (row?.grossMinor ?? 0);
    return { label: String(hour).padStart(2, '0'), value, shown: held ? String(value) : formatMoney(value) };
  });
  return <Expandable title={title}><BarChart title={title} bars={bars} /></Expandable>;
}



function Revenue({ summary }: { summary: DaySummaryView }) {
  const { t } = useT();
  const [view, setView] = useState<'bar' | 'share'>('bar');
  const rows = summary.revenue;
  if (rows.length === 0) return <p>—</p>;
  const total = rows.reduce((s, r) => s + r.grossMinor, 0);
  const label = (r: (typeof rows)[number]) => `${r.brand} · ${channelName(t, r.channel)}`;
  const offered = shareOffered(rows.length);
  return (
    <>
      {offered ? <ViewSwitch view={view} onChange={setView} /> : null}
      {offered && view === 'share' ? (
        <RingChart title={t('corvanto.reports.day.revenue')} slices={rows.map((r) => ({ label: label(r), value: r.grossMinor }))} />
      ) : (
        <ul className="reports-rows">
          {rows.map((r) => (
            <li key={`${r.brand}|${r.channel}`}>
              <span>{label(r)}</span>
              <span className="reports-meter" aria-hidden="true"><span style={{ width: `${total > 0 ? (Math.max(0, r.grossMinor) * 100) / total : 0}%` }} /></span>
              <span>{formatMoney(r.grossMinor)}</span>
            </li>
          ))}
        </ul>
      )}
      {summary.exemptOrderCount > 0 ? <p className="reports-hint">{t('corvanto.customers.day_exempt_note', { count: summary.exemptOrderCount, amount: formatMoney(summary.exemptGrossMinor) })}</p> : null}
    </>
  );
}

function Payments({ summary, rows, tips }: { summary: DaySummaryView; rows: Read<ReportPaymentRow[]>; tips: number }) {
  const { t } = useT();
  const [view, setView] = useState<'bar' | 'share'>('bar');
  const notes = (
    <>
      {summary.roundingMinor !== 0 ? <p className="reports-hint">{t('corvanto.reports.day.rounding_note', { amount: formatMoney(summary.roundingMinor) })}</p> : null}
      {summary.settledLateMinor !== 0 ? <p className="reports-hint">{t('corvanto.reports.day.settled_late_note', { amount: formatMoney(summary.settledLateMinor) })}</p> : null}
      {summary.unsettledMinor !== 0 ? <p role="status" className="reports-notice reports-notice--warning">{t('corvanto.reports.day.unsettled_note', { amount: formatMoney(summary.unsettledMinor) })}</p> : null}
    </>
  );
  if (rows === 'failed' || rows === undefined) return <>{notes}<p>{t('corvanto.reports.card_failed')}</p></>;
  if (rows.length === 0) return <>{notes}<p>—</p></>;
  const label = (r: ReportPaymentRow) => {
    const key = `corvanto.method.${r.methodId ?? r.method}`;
    const name = t(key) === key ? (r.methodId ?? r.method) : t(key);
    return r.platform ? `${name} · ${r.platform}` : name;
  };
  const offered = shareOffered(rows.length);
  const widths = barSegments(rows.map((r) => r.amountMinor));
  return (
    <>
      {notes}
      {offered ? <ViewSwitch view={view} onChange={setView} /> : null}
      {offered && view === 'share' ? (
        <RingChart title={t('corvanto.reports.day.payments')} slices={rows.map((r) => ({ label: label(r), value: r.amountMinor }))} />
      ) : (
        <>
          <div className="reports-stack" role="img" aria-label={t('corvanto.reports.day.payments')}>
            {rows.map((_, i) => (widths[i]! > 0 ? <span key={i} className={`reports-colour-${i % 5}`} style={{ width: `${widths[i]}%` }} /> : null))}
          </div>
          <ul className="reports-rows">
            {rows.map((r, i) => (
              <li key={i}>
                <span>{label(r)}</span>
                <span>{formatMoney(r.amountMinor)}{r.tipMinor > 0 ? ` · ${t('corvanto.reports.day.tip_suffix', { amount: formatMoney(r.tipMinor) })}` : ''}</span>
              </li>
            ))}
            {tips > 0 ? (
              <li>
                <span>{t('corvanto.reports.day.tips_total')}</span>
                <span>{formatMoney(tips)}</span>
              </li>
            ) : null}
          </ul>
        </>
      )}
    </>
  );
}
