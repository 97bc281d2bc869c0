// One item over the tab's whole range, whatever the filters: what it sold, per day, per weekday,
// per channel and per daypart.
import { useEffect, useState } from 'react';

import { formatBusinessDate, weekdayOrder, type WeekStart } from '../../format/dates';
import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { ReportItemDayRow } from '../../generated/records';
import { useT } from '../../i18n/react';
import { TillDialog } from '../../ui/Dialog';
import { shareOffered } from '../day/day';
import { Card, channelName, Tile } from '../frame/cards';
import { BarChart, RingChart } from '../frame/chart';
import { dayLabel } from '../frame/labels';
import { datesOf, dayLabelKind, dishTotals, piecesByDate, relative, weekdayAverages, type Item } from './items';
import { amountText } from './quantity';

type Split = { key: string; qty: number; qtyMilli: number; gross: number };

function splitBy(rows: readonly ReportItemDayRow[], keyOf: (r: ReportItemDayRow) => string | null, order: readonly string[]): Split[] {
  const by = new Map<string, Split>();
  for (const r of rows) {
    const key = keyOf(r);
    if (key === null) continue;
    const s = by.get(key) ?? { key, qty: 0, qtyMilli: 0, gross: 0 };
    s.qty += r.qty;
    s.qtyMilli += r.qtyMilli;
    s.gross += r.grossMinor;
    by.set(key, s);
  }
  const rank = (k: string) => (order.includes(k) ? order.indexOf(k) : order.length);
  return [...by.values()].sort((a, b) => rank(a.key) - rank(b.key) || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}

export function ItemDialog({ item, brand, from, to, filtered, held, dayparts, weekStart, onClose }: {
  item: Item; brand: string; from: string; to: string; filtered: boolean; held: boolean; dayparts: string[]; weekStart: WeekStart; onClose: () => void;
}) {
  const { t, language } = useT();
  const [rows, setRows] = useState<ReportItemDayRow[] | 'failed' | null>(null);
  useEffect(() => {
    let live = true;
    commands.reportItemHistory({ from, to, brand: item.brand, catalogItemId: item.catalogItemId })
      .then((r) => live && setRows(r.status === 'ok' ? r.data : 'failed'), () => live && setRows('failed'));
    return () => {
      live = false;
    };
  }, [from, to, item.brand, item.catalogItemId]);

  const money = (minor: number) => (held ? '—' : formatMoney(minor));
  let body;
  if (rows === null) body = <p role="status">{t('common.loading')}</p>;
  else if (rows === 'failed') body = <p role="alert" className="reports-notice reports-notice--danger">{t('corvanto.reports.load_failed')}</p>;
  else if (rows.length === 0) body = <p>{t('corvanto.reports.sales.empty')}</p>;
  else {
    const totals = dishTotals(rows);
    const measure = rows.find((r) => r.measure)?.measure ?? item.measure;
    const dates = datesOf(from, to);
    const pieces = piecesByDate(dates, rows);
    const kind = dayLabelKind(dates.length);
    const weekdays = weekdayAverages(dates, pieces, weekdayOrder(weekStart));
    const channels = splitBy(rows, (r) => r.channel, []);
    const parts = splitBy(rows, (r) => r.daypart, dayparts);
    const splitCard = (title: string, splits: Split[], label: (key: string) => string) => {
      const widths = relative(splits.map((s) => (held ? s.qtyMilli : s.gross)));
      return (
        <section role="region" aria-label={title}>
          <h3>{title}</h3>
          {shareOffered(splits.length) && !held ? <RingChart title={title} slices={splits.map((s) => ({ label: label(s.key), value: s.gross }))} /> : null}
          <ul className="reports-rows">
            {splits.map((s, i) => (
              <li key={s.key}>
                <span>{label(s.key)}</span>
                <span className="reports-meter" aria-hidden="true"><span style={{ width: `${widths[i]}%` }} /></span>
                <span>{`${measure ? amountText(s.qtyMilli, measure) : `×${s.qty}`} · ${money(s.gross)}`}</span>
              </li>
            ))}
          </ul>
        </section>
      );
    };
    body = (
      <>
        <div className="reports-tiles">
          <Tile title={t(measure ? 'corvanto.reports.sales.dish_amount' : 'corvanto.reports.sales.dish_qty')} value={measure ? amountText(totals.qtyMilli, measure) : String(totals.qty)} />
          <Tile title={t('corvanto.reports.day.gross')} value={money(totals.gross)} />
          <Tile title={t('corvanto.reports.sales.dish_net')} value={money(totals.net)}
            caption={totals.discount > 0 && !held ? t('corvanto.reports.sales.dish_discounted', { amount: formatMoney(totals.discount) }) : undefined} />
          <Tile title={t('corvanto.reports.sales.dish_avg')} value={totals.average === null || held ? '—' : formatMoney(totals.average)} caption={t('corvanto.reports.sales.dish_avg_caption')} />
        </div>
        <Card title={t('corvanto.reports.sales.dish_by_day')}>
          <div className="reports-chart">
            <BarChart title={t('corvanto.reports.sales.dish_by_day')} bars={dates.map((d, i) => ({ label: dayLabel(d, kind, language), value: pieces[i]!, shown: String(pieces[i]) }))} />
          </div>
        </Card>
        <Card title={t('corvanto.reports.sales.dish_weekday')}>
          <ul className="reports-rows">
            {weekdays.filter((w) => w.average !== null).map((w) => (
              <li key={w.weekday}><span>{t(`corvanto.reports.trends.wd${w.weekday}`)}</span><span>{`${t('corvanto.reports.sales.dish_weekday_avg')} ${w.average}`}</span></li>
            ))}
          </ul>
          <p className="reports-hint">{t('corvanto.reports.sales.dish_weekday_caption')}</p>
        </Card>
        <Card title={t('corvanto.reports.sales.dish_where')}>
          {splitCard(t('corvanto.reports.sales.dish_by_channel'), channels, (c) => channelName(t, c))}
          {parts.length > 0 ? splitCard(t('corvanto.reports.sales.dish_by_daypart'), parts, (d) => d) : null}
          {rows.some((r) => r.daypart === null) ? <p className="reports-hint">{t('corvanto.reports.sales.dish_no_daypart')}</p> : null}
        </Card>
      </>
    );
  }
  return (
    <TillDialog title={item.name} onClose={onClose} wide>
      <p>{`${brand} · ${t('corvanto.reports.sales.dish_range', { from: formatBusinessDate(from), to: formatBusinessDate(to) })}`}</p>
      {filtered ? <p className="reports-hint">{t('corvanto.reports.sales.dish_unfiltered')}</p> : null}
      {body}
    </TillDialog>
  );
}
