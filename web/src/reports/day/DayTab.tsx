// The day tab: one business date whole, live while it is today: the tiles, revenue by hour, by
// brand and channel, the payments and the give-aways.
import { useEffect, useState } from 'react';

import { formatBusinessDateWithWeekday, type Holiday } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { CloseDeposits, CloseQueueRow, DaySummaryView, MoneyStampRow, ReportDayRow, ReportHourRow, ReportPaymentRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { DateField } from '../../ui/DateField';
import { onAnyEvent, readSetting, readSettingOrNull } from '../../platform/client';
import { Card, channelName, Choice, Tile, ViewSwitch } from '../frame/cards';
import { BarChart, Expandable, RingChart } from '../frame/chart';
import { moneyHeldBack, moneyScope } from '../../format/money-scope';
import { MoneyNotice, shortHeldBack } from '../frame/MoneyNotice';
import { settled } from '../frame/range-read';
import { readPaymentOptions, type PaymentOption } from '../../order/pay-math';
import { brandLabel, type BrandLabel } from '../frame/brands';
import { averageCheck, barSegments, brandChannelKeys, chargeGroups, colourIndex, depositsRefunded, filterRevenue, grossOf, shareOffered, signedUnits } from './day';

type Read<T> = T | 'failed' | undefined;
type Day = { queue: Read<CloseQueueRow[]>; summary: Read<DaySummaryView>; hourly: Read<ReportHourRow[]>; payments: Read<ReportPaymentRow[]>; dayRow: Read<ReportDayRow[]>; stamps: Read<MoneyStampRow[]> };

const ALL = '__all__';
const RELOADING = /^(order|tender|register|refund|discount)\./;

export function DayTab({ today, master, rollover, brands, holidays, filters, onFilters }: {
  today: string; master: boolean; rollover: number; brands: BrandLabel[]; holidays: Holiday[];
  filters: { brand: string; channel: string }; onFilters: (change: { brand?: string; channel?: string }) => void;
}) {
  const { t, language } = useT();
  const [options, setOptions] = useState<PaymentOption[]>([]);
  const [channels, setChannels] = useState<string[]>([]);
  useEffect(() => {
    readSetting('payments.methods').then((methods) => setOptions(readPaymentOptions(methods)), () => setOptions(readPaymentOptions(null)));
    void readSettingOrNull('channels').then((list) => setChannels(list ?? []));
  }, []);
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
        <DateField value={date} max={today} onChange={setDate} />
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
        <Tile title={t('corvanto.reports.day.gross')} value={money(grossOf(summary))} caption={held ? shortHeldBack(scope, t) : t('corvanto.reports.day.gross_caption')}
          info={t('corvanto.reports.day.gross_info')} />
        <Tile title={t('corvanto.reports.day.orders')} value={String(summary.ordersClosed)}
          caption={t('corvanto.reports.day.orders_caption', { open: summary.ordersOpened, voided: summary.ordersVoided })}
          info={t('corvanto.reports.day.orders_info')} />
        <Tile title={t('corvanto.reports.day.avg_check')} value={average === null || held ? '—' : formatMoney(average)}
          caption={dayRow === 'failed' ? failed : t('corvanto.reports.day.avg_check_caption')}
          info={t('corvanto.reports.day.avg_check_info')} />
        <Tile title={t('corvanto.reports.day.guests')} value={dayRow !== 'failed' && dayRow && dayRow.guests > 0 ? String(dayRow.guests) : '—'}
          caption={dayRow === 'failed' ? failed : undefined} info={t('corvanto.reports.day.guests_info')} />
      </div>
      <Card title={t('corvanto.reports.day.hourly')}>
        <Hourly rows={day.hourly} rollover={rollover} held={held} title={t('corvanto.reports.day.hourly')} />
      </Card>
      <Card title={t('corvanto.reports.day.revenue')}>
        {held ? <p>{shortHeldBack(scope, t)}</p> : <Revenue summary={summary} brands={brands} channels={channels} filters={filters} onFilters={onFilters} />}
      </Card>
      <Card title={t('corvanto.reports.day.payments')}>
        {held ? <p>{shortHeldBack(scope, t)}</p> : <Payments summary={summary} rows={day.payments} options={options} tips={dayRow !== 'failed' ? (dayRow?.tipsMinor ?? 0) : 0} />}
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
          <Tile title={t('corvanto.reports.day.discounts')} value={money(summary.discountsMinor)} info={t('corvanto.reports.day.discounts_info')} />
          <Tile title={t('corvanto.reports.day.comps')} value={money(summary.compsMinor)} info={t('corvanto.reports.day.comps_info')} />
          <Tile title={t('corvanto.reports.day.voids')} value={money(summary.voidsMinor)} info={t('corvanto.reports.day.voids_info')} />
          {summary.writeOffsMinor !== 0 ? <Tile title={t('corvanto.reports.day.write_offs')} value={money(summary.writeOffsMinor)} info={t('corvanto.reports.day.write_offs_info')} /> : null}
        </div>
      </Card>
      {summary.deposits ? (
        <Card title={t('corvanto.reports.day.deposits')}>
          <p className="reports-hint">{t('corvanto.reports.day.deposits_info')}</p>
          {held ? <p>{shortHeldBack(scope, t)}</p> : (
            <Deposits deposits={summary.deposits} payments={Array.isArray(day.payments) ? day.payments : null} />
          )}
          <p className="reports-hint">{t('corvanto.reports.day.deposits_basis')}</p>
        </Card>
      ) : null}
      {summary.loyalty.length > 0 ? (
        <Card title={t('corvanto.reports.day.loyalty')}>
          {summary.loyalty.map((l) => (
            <section key={l.programId} role="region" aria-label={l.programName || l.programId}>
              <h3>{l.programName || l.programId}</h3>
              <ul className="reports-rows">
                {([['loyalty_issued', String(l.unitsIssued)], ['loyalty_redeemed', String(l.unitsRedeemed)], ['loyalty_reversed', String(l.unitsReversed)],
                  ['loyalty_expired', String(l.unitsExpired)], ['loyalty_adjusted', signedUnits(l.unitsAdjusted)], ['loyalty_discounts', money(l.discountMinor)]] as const).map(([key, value]) => (
                  <li key={key}><span>{t(`corvanto.reports.day.${key}`)}</span><span>{value}</span></li>
                ))}
              </ul>
            </section>
          ))}
          <p className="reports-hint">{t('corvanto.reports.day.loyalty_basis')}</p>
        </Card>
      ) : null}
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



function Revenue({ summary, brands, channels, filters, onFilters }: {
  summary: DaySummaryView; brands: BrandLabel[]; channels: string[]; filters: { brand: string; channel: string }; onFilters: (change: { brand?: string; channel?: string }) => void;
}) {
  const { t } = useT();
  const [view, setView] = useState<'bar' | 'share'>('bar');
  const all = summary.revenue;
  const brandsIn = [...new Set([...all.map((r) => r.brand), ...(filters.brand !== ALL ? [filters.brand] : [])])].sort();
  const channelsIn = [...new Set([...all.map((r) => r.channel), ...(filters.channel !== ALL ? [filters.channel] : [])])].sort();
  const filtered = filters.brand !== ALL || filters.channel !== ALL;
  const rows = filterRevenue(all, filters.brand, filters.channel);
  const colours = colourIndex(brandChannelKeys(brands.map((b) => b.id), channels), all.map((r) => `${r.brand}|${r.channel}`));
  const total = rows.reduce((s, r) => s + r.grossMinor, 0);
  const label = (r: (typeof rows)[number]) => `${brandLabel(brands, r.brand)} · ${channelName(t, r.channel)}`;
  const offered = shareOffered(rows.length);
  const selectors = brandsIn.length > 1 || channelsIn.length > 1 || filtered ? (
    <div className="reports-range">
      <Choice label={t('corvanto.reports.sales.all_brands')} value={filters.brand} onChange={(brand) => onFilters({ brand })}
        options={[{ value: ALL, label: t('corvanto.reports.sales.all_brands') }, ...brandsIn.map((b) => ({ value: b, label: brandLabel(brands, b) }))]} />
      <Choice label={t('corvanto.reports.sales.all_channels')} value={filters.channel} onChange={(channel) => onFilters({ channel })}
        options={[{ value: ALL, label: t('corvanto.reports.sales.all_channels') }, ...channelsIn.map((c) => ({ value: c, label: channelName(t, c) }))]} />
    </div>
  ) : null;
  return (
    <>
      {selectors}
      {filtered ? <p className="reports-hint">{t('corvanto.reports.day.filter_scope')}</p> : null}
      {rows.length === 0 ? <p>—</p> : (
        <>
          {offered ? <ViewSwitch view={view} onChange={setView} /> : null}
          {offered && view === 'share' ? (
            <RingChart title={t('corvanto.reports.day.revenue')} slices={rows.map((r) => ({ label: label(r), value: r.grossMinor }))} />
          ) : (
            <ul className="reports-rows">
              {rows.map((r) => (
                <li key={`${r.brand}|${r.channel}`}>
                  <span>{label(r)}</span>
                  <span className="reports-meter" aria-hidden="true">
                    <span className={`reports-colour-${colours.get(`${r.brand}|${r.channel}`) ?? 0}`} style={{ width: `${total > 0 ? (Math.max(0, r.grossMinor) * 100) / total : 0}%` }} />
                  </span>
                  <span>{formatMoney(r.grossMinor)}</span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      {summary.exemptOrderCount > 0 ? <p className="reports-hint">{t('corvanto.customers.day_exempt_note', { count: summary.exemptOrderCount, amount: formatMoney(summary.exemptGrossMinor) })}</p> : null}
    </>
  );
}

function Deposits({ deposits, payments }: { deposits: CloseDeposits; payments: ReportPaymentRow[] | null }) {
  const { t } = useT();
  const method = (m: string) => {
    const key = `corvanto.method.${m}`;
    return t(key) === key ? m : t(key);
  };
  const list = (title: string, rows: CloseDeposits['taken']) => (
    <section role="region" aria-label={title}>
      <h3>{`${title} · ${formatMoney(rows.reduce((s, r) => s + r.amountMinor, 0))}`}</h3>
      <ul className="reports-rows">
        {rows.map((r, i) => <li key={i}><span>{r.platform ? `${method(r.method)} · ${r.platform}` : method(r.method)}</span><span>{formatMoney(r.amountMinor)}</span></li>)}
      </ul>
    </section>
  );
  const refunded = depositsRefunded(deposits.appliedMinor, payments);
  return (
    <>
      {list(t('corvanto.reports.day.deposits_taken'), deposits.taken)}
      {list(t('corvanto.reports.day.deposits_returned'), deposits.returned)}
      <ul className="reports-rows">
        <li><span>{t('corvanto.reports.day.deposits_applied')}</span><span>{formatMoney(deposits.appliedMinor)}</span></li>
        {deposits.appliedMinor > 0 ? <li><span>{t('corvanto.reports.day.deposits_applied_refunded')}</span><span>{formatMoney(refunded)}</span></li> : null}
        <li><span>{t('corvanto.reports.day.deposits_kept')}</span><span>{formatMoney(deposits.keptMinor)}</span></li>
        <li><span>{t('corvanto.reports.day.deposits_held')}</span><span>{formatMoney(deposits.heldMinor)}</span></li>
      </ul>
    </>
  );
}

function Payments({ summary, rows, options, tips }: { summary: DaySummaryView; rows: Read<ReportPaymentRow[]>; options: PaymentOption[]; tips: number }) {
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
    const option = options.find((o) => o.id === r.methodId) ?? options.find((o) => o.id === r.method);
    const key = `corvanto.method.${r.methodId ?? r.method}`;
    const name = option?.label ?? (t(key) === key ? (r.methodId ?? r.method) : t(key));
    return r.platform ? `${name} · ${r.platform}` : name;
  };
  const colours = colourIndex(options.map((o) => o.id), rows.map((r) => r.methodId ?? r.method));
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
            {rows.map((r, i) => (widths[i]! > 0 ? <span key={i} className={`reports-colour-${colours.get(r.methodId ?? r.method) ?? 0}`} style={{ width: `${widths[i]}%` }} /> : null))}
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
