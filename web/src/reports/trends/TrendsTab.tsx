// The trends tab: a range day by day and weekday by weekday: revenue with charges, the average
// check, orders and guests, give-aways, tips, the daily average over the days that traded and the
// average per weekday, holidays in or out.
import { useEffect, useState } from 'react';

import { formatBusinessDateWithWeekday, weekdayOrder, type Holiday, type WeekStart } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { MoneyStampRow, ReportDayRow, ReportRevenueRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { readSetting } from '../../platform/client';
import { brandLabel, type BrandLabel } from '../frame/brands';
import { Card, channelName, Choice, Tile } from '../frame/cards';
import { BarChart, Expandable, PointChart, StackedBars } from '../frame/chart';
import { dayLabel } from '../frame/labels';
import { moneyHeldBack, moneyScope } from '../../format/money-scope';
import { MoneyNotice, shortHeldBack } from '../frame/MoneyNotice';
import { optional, ReadFailed, settled, useRangeRead } from '../frame/range-read';
import { presetRange, type DateRange, type DefaultRange } from '../frame/ranges';
import { RangePicker } from '../frame/RangePicker';
import { ALL, OWN } from '../sales/items';
import { closedWeekdays, dayAverageCheck, daysOf, partialDays, revenueFiltered, tiles as tilesOf, tipRate, tipsOn, weekdaysIn, type RevenueFilters } from './trends';
import { weekdayAverages, weekdayOf } from './weekday';

type Read = { days: ReportDayRow[]; revenue: ReportRevenueRow[]; stamps: MoneyStampRow[] | undefined } | 'failed';

const sortedUnique = (values: string[]) => [...new Set(values)].sort();

export function TrendsTab({ today, weekStart, openingHours, holidays, excludeHolidays, onExcludeHolidays, brands, defaultRange, filters, onFilters }: {
  today: string; weekStart: WeekStart; openingHours: unknown; holidays: Holiday[]; excludeHolidays: boolean; onExcludeHolidays: (value: boolean) => void;
  brands: BrandLabel[]; defaultRange: DefaultRange; filters: RevenueFilters; onFilters: (change: Partial<RevenueFilters>) => void;
}) {
  const { t, language } = useT();
  const [range, setRange] = useState<DateRange>(() => presetRange(defaultRange, today));
  const read = useRangeRead<Read>(range, (span) =>
    Promise.all([settled(commands.reportRangeDays(span)), settled(commands.reportRangeRevenue(span)), optional(commands.reportMoneyStamps(span))])
      .then(([days, revenue, stamps]) => (days !== 'failed' && revenue !== 'failed' ? { days, revenue, stamps } : 'failed')));
  const [weekday, setWeekday] = useState(ALL);
  const [openDate, setOpenDate] = useState<string | null>(null);
  const [tipping, setTipping] = useState(true);

  useEffect(() => {
    commands.getRegister().then((r) => r.status === 'ok' && r.data && !r.data.closedAt && setOpenDate(r.data.businessDate.slice(0, 10)), () => undefined);
    readSetting('payments.tips').then((tips) => setTipping(tipsOn(tips)), () => undefined);
  }, []);

  const revenue = read && read !== 'failed' ? read.revenue : [];
  const order = weekdayOrder(weekStart);
  const partial = partialDays(today, openDate);
  const all = read && read !== 'failed' && range.from && range.to ? daysOf(range.from, range.to, read.days, revenue, filters, partial) : [];
  const present = weekdaysIn(all, order);
  const select = (label: string, value: string, options: { value: string; label: string }[], onChange: (v: string) => void) => <Choice label={label} value={value} options={options} onChange={onChange} />;
  const brandsIn = sortedUnique([...revenue.map((r) => r.brand), ...(filters.brand !== ALL ? [filters.brand] : [])]);
  const channelsIn = sortedUnique([...revenue.map((r) => r.channel), ...(filters.channel !== ALL ? [filters.channel] : [])]);
  const platforms = sortedUnique(revenue.flatMap((r) => (r.platform ? [r.platform] : [])));
  const bar = (
    <div className="reports-range">
      <RangePicker range={range} today={today} onChange={setRange} />
      {brandsIn.length > 1 || filters.brand !== ALL ? select(t('corvanto.reports.sales.all_brands'), filters.brand,
        [{ value: ALL, label: t('corvanto.reports.sales.all_brands') }, ...brandsIn.map((b) => ({ value: b, label: brandLabel(brands, b) }))], (brand) => onFilters({ brand })) : null}
      {channelsIn.length > 1 || filters.channel !== ALL ? select(t('corvanto.reports.sales.all_channels'), filters.channel,
        [{ value: ALL, label: t('corvanto.reports.sales.all_channels') }, ...channelsIn.map((c) => ({ value: c, label: channelName(t, c) }))], (channel) => onFilters({ channel })) : null}
      {platforms.length > 0 || filters.platform !== ALL ? select(t('corvanto.reports.sales.all_platforms'), filters.platform,
        [{ value: ALL, label: t('corvanto.reports.sales.all_platforms') }, ...platforms.map((p) => ({ value: p, label: p })),
          ...(revenue.some((r) => !r.platform) ? [{ value: OWN, label: t('corvanto.reports.sales.no_platform') }] : [])], (platform) => onFilters({ platform })) : null}
      {present.length > 1 || weekday !== ALL ? select(t('corvanto.reports.trends.all_weekdays'), weekday,
        [{ value: ALL, label: t('corvanto.reports.trends.all_weekdays') }, ...present.map((w) => ({ value: String(w), label: t(`corvanto.reports.trends.wd${w}`) }))], setWeekday) : null}
    </div>
  );
  if (read === 'failed') return <ReadFailed className="reports-trends" bar={bar} />;
  if (!read) return <div className="reports-trends">{bar}</div>;

  const scope = moneyScope(read.stamps);
  const held = moneyHeldBack(scope);
  const money = (minor: number) => (held ? '—' : formatMoney(minor));
  const filtered = revenueFiltered(filters);
  const days = weekday === ALL ? all : all.filter((d) => String(weekdayOf(d.row.businessDate)) === weekday);
  const sums = tilesOf(days);
  const holidayOf = new Map(holidays.map((h) => [h.date, h]));
  const labelKind = days.length <= 14 && weekday === ALL ? 'weekday' : 'short';
  const label = (date: string) => dayLabel(date, labelKind, language);
  const tooltip = (date: string, partialDay: boolean, shown: string) => {
    const h = holidayOf.get(date);
    return [formatBusinessDateWithWeekday(date, language), ...(h ? [h.name || t('corvanto.reports.holiday')] : []), ...(partialDay ? [t('corvanto.reports.trends.partial_today')] : []), shown].join(' · ');
  };
  const withCharges = !filtered && sums.charges > 0;
  const hasPartial = days.some((d) => d.partial);
  const giveaways = days.some((d) => d.row.discountsMinor + d.row.compsMinor + d.row.voidsMinor > 0);
  const guests = days.some((d) => d.row.guests > 0);
  const partialNote = hasPartial ? <p className="reports-hint">{t('corvanto.reports.trends.partial_note')}</p> : null;

  // The weekday card covers the whole range whatever the weekday filter.
  const holidayDates = new Set(holidays.map((h) => h.date));
  const inRange = all.filter((d) => holidayDates.has(d.row.businessDate)).length;
  const closed = closedWeekdays(openingHours);
  const pattern = range.from && range.to ? weekdayAverages({
    from: range.from, to: range.to, rows: read.days, partial, holidays: holidayDates, closedHolidays: new Set(holidays.filter((h) => h.closed).map((h) => h.date)),
    excludeHolidays: excludeHolidays && holidays.length > 0, closedWeekdays: closed,
  }) : { averages: [], excludedHolidays: 0 };
  const byWeekday = new Map(pattern.averages.map((a) => [a.weekday, a]));
  const weekdayCaption = pattern.excludedHolidays > 0 ? t('corvanto.reports.trends.weekday_excluded', { count: pattern.excludedHolidays })
    : inRange > 0 ? t('corvanto.reports.trends.weekday_included', { count: inRange }) : t('corvanto.reports.trends.weekday_caption');

  return (
    <div className="reports-trends">
      {bar}
      {weekday !== ALL ? <p className="reports-hint">{t('corvanto.reports.trends.weekday_full', { weekday: t(`corvanto.reports.trends.wd${weekday}`), count: days.length })}</p> : null}
      <MoneyNotice scope={scope} />
      <div className="reports-tiles">
        <Tile title={t('corvanto.reports.trends.gross')} value={money(sums.gross)} caption={filtered ? t('corvanto.reports.trends.filtered') : t('corvanto.reports.day.gross_caption')}
          info={t('corvanto.reports.trends.gross_info')} />
        <Tile title={t('corvanto.reports.trends.orders')} value={String(sums.orders)} />
        <Tile title={t('corvanto.reports.trends.charges')} value={money(sums.charges)} caption={t('corvanto.reports.trends.charges_tile_caption')} />
        {tipping || sums.tips > 0 ? <Tile title={t('corvanto.reports.trends.tips')} value={money(sums.tips)} caption={t('corvanto.reports.trends.tips_tile_caption')} /> : null}
        <Tile title={t('corvanto.reports.trends.daily_avg')} value={sums.dailyAverage === null || held ? '—' : formatMoney(sums.dailyAverage)}
          caption={t('corvanto.reports.trends.traded_days', { count: sums.tradedDays })} info={t('corvanto.reports.trends.daily_avg_info')} />
      </div>
      <Card title={t('corvanto.reports.trends.by_day')}>
        {held ? <p>{shortHeldBack(scope, t)}</p> : (
          <Expandable title={t('corvanto.reports.trends.by_day')}>
            <StackedBars title={t('corvanto.reports.trends.by_day')}
              legend={withCharges ? [{ label: t('corvanto.reports.trends.items'), colour: 0 }, { label: t('corvanto.reports.trends.charges'), colour: 1 }] : undefined}
              stacks={days.map((d) => ({
                label: label(d.row.businessDate), partial: d.partial,
                tooltip: tooltip(d.row.businessDate, d.partial, formatMoney(d.revenue + (withCharges ? d.row.chargesMinor : 0))),
                parts: [{ value: d.revenue, colour: holidayOf.has(d.row.businessDate) ? 2 : 0 }, ...(withCharges ? [{ value: d.row.chargesMinor, colour: 1 }] : [])],
              }))} />
          </Expandable>
        )}
        <p className="reports-hint">{t(filtered ? 'corvanto.reports.trends.by_day_basis_filtered' : 'corvanto.reports.trends.by_day_basis')}</p>
        {partialNote}
        {filtered ? <p className="reports-hint">{t('corvanto.reports.trends.filter_scope')}</p> : null}
      </Card>
      <Card title={t('corvanto.reports.trends.avg_check')}>
        {held ? <p>{shortHeldBack(scope, t)}</p> : (
          <PointChart title={t('corvanto.reports.trends.avg_check')} points={days.map((d) => {
            const v = dayAverageCheck(d.row);
            return { label: label(d.row.businessDate), value: v, shown: v === null ? '—' : formatMoney(v), partial: d.partial };
          })} />
        )}
        <p className="reports-hint">{t('corvanto.reports.trends.avg_check_basis')}</p>
      </Card>
      <Card title={t('corvanto.reports.trends.counts')}>
        <div className="reports-chart">
          <BarChart title={t('corvanto.reports.trends.orders')} bars={days.map((d) => ({ label: label(d.row.businessDate), value: d.row.ordersClosed, shown: String(d.row.ordersClosed) }))} />
          {guests ? <BarChart title={t('corvanto.reports.day.guests')} bars={days.map((d) => ({ label: label(d.row.businessDate), value: d.row.guests, shown: String(d.row.guests) }))} /> : null}
        </div>
      </Card>
      {giveaways ? (
        <Card title={t('corvanto.reports.trends.giveaways')}>
          {held ? <p>{shortHeldBack(scope, t)}</p> : (
            <StackedBars title={t('corvanto.reports.trends.giveaways')}
              legend={[{ label: t('corvanto.reports.day.discounts'), colour: 0 }, { label: t('corvanto.reports.day.comps'), colour: 1 }, { label: t('corvanto.reports.day.voids'), colour: 3 }]}
              stacks={days.map((d) => ({
                label: label(d.row.businessDate), partial: d.partial,
                tooltip: tooltip(d.row.businessDate, d.partial, [d.row.discountsMinor, d.row.compsMinor, d.row.voidsMinor].map(formatMoney).join(' / ')),
                parts: [{ value: d.row.discountsMinor, colour: 0 }, { value: d.row.compsMinor, colour: 1 }, { value: d.row.voidsMinor, colour: 3 }],
              }))} />
          )}
        </Card>
      ) : null}
      {sums.tips > 0 ? (
        <Card title={t('corvanto.reports.trends.tips_by_day')} side={<span>{t('corvanto.reports.trends.tip_rate', { percent: held ? '—' : (tipRate(days) ?? '—') })}</span>}>
          {held ? <p>{shortHeldBack(scope, t)}</p> : (
            <BarChart title={t('corvanto.reports.trends.tips_by_day')} bars={days.map((d) => ({ label: label(d.row.businessDate), value: d.row.tipsMinor, shown: formatMoney(d.row.tipsMinor) }))} />
          )}
          <p className="reports-hint">{t('corvanto.reports.trends.tips_caption')}</p>
        </Card>
      ) : null}
      <Card title={t('corvanto.reports.trends.weekday')}
        side={inRange > 0 ? (
          <label className="reports-switch">
            <input type="checkbox" role="switch" checked={excludeHolidays} onChange={(event) => onExcludeHolidays(event.target.checked)} />
            <span>{t('corvanto.reports.trends.exclude_holidays')}</span>
          </label>
        ) : null}>
        {held ? <p>{shortHeldBack(scope, t)}</p> : (
          <BarChart title={t('corvanto.reports.trends.weekday')} bars={order.map((w) => {
            const a = byWeekday.get(w);
            const name = t(`corvanto.reports.trends.wd${w}`);
            // A weekday with no counted day has no bar, and says so.
            return a && a.averageMinor !== null
              ? { label: name, value: a.averageMinor, shown: `${formatMoney(a.averageMinor)} · ${t('corvanto.reports.trends.weekday_full', { weekday: name, count: a.days })}` }
              : { label: name, value: 0, shown: '—' };
          })} />
        )}
        <p className="reports-hint">{weekdayCaption}</p>
        {closed.size > 0 ? <p className="reports-hint">{t('corvanto.reports.trends.weekday_closed', { days: order.filter((w) => closed.has(w)).map((w) => t(`corvanto.reports.trends.wd${w}`)).join(', ') })}</p> : null}
        <p className="reports-hint">{t('corvanto.reports.trends.weekday_basis')}</p>
        {weekday !== ALL ? <p className="reports-hint">{t('corvanto.reports.trends.weekday_filter_scope')}</p> : null}
        {partialNote}
      </Card>
    </div>
  );
}
