// The staff tab: for a range, each person's sales and tips, the hours card with its tip split and
// export, and who gave money away through discounts, comps and voids.
import { useEffect, useState } from 'react';

import { formatMoney } from '../../format/money';
import { commands } from '../../generated/bindings';
import type { MoneyStampRow, ReportStaffRow, StaffView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { Card } from '../frame/cards';
import { moneyHeldBack, moneyScope } from '../../format/money-scope';
import { MoneyNotice } from '../frame/MoneyNotice';
import { optional, ReadFailed, settled, useRangeRead } from '../frame/range-read';
import { presetRange, type DateRange, type DefaultRange } from '../frame/ranges';
import { RangePicker } from '../frame/RangePicker';
import { HoursCard } from './HoursCard';
import { averageOf, orderPeople, tipRate, type StaffSort } from './staff-sales';

type Sales = { rows: ReportStaffRow[] | 'failed'; stamps: MoneyStampRow[] | undefined };
const ALL = '__all__';
const SORTS: StaffSort[] = ['sales', 'tips', 'avg'];

export function StaffTab({ today, defaultRange }: { today: string; defaultRange: DefaultRange }) {
  const { t } = useT();
  const [range, setRange] = useState<DateRange>(() => presetRange(defaultRange, today));
  const [staff, setStaff] = useState<StaffView[]>([]);
  const sales = useRangeRead<Sales>(range, (span) => Promise.all([settled(commands.reportStaffSales(span)), optional(commands.reportMoneyStamps(span))]).then(([rows, stamps]) => ({ rows, stamps })));
  const [person, setPerson] = useState(ALL);
  const [sort, setSort] = useState<StaffSort>('sales');

  useEffect(() => {
    commands.getStaff().then((r) => r.status === 'ok' && setStaff(r.data), () => undefined);
  }, []);

  const nameOf = (id: string) => staff.find((s) => s.id === id)?.name ?? id;
  const rows = sales && sales.rows !== 'failed' ? sales.rows : [];
  const ids = [...new Set([...rows.map((r) => r.staffId), ...(person !== ALL ? [person] : [])])].sort((a, b) => nameOf(a).localeCompare(nameOf(b)));
  const bar = (
    <div className="reports-range">
      <RangePicker range={range} today={today} onChange={setRange} />
      {ids.length >= 2 || person !== ALL ? (
        <div className="reports-field">
          <label htmlFor="reports-person">{t('corvanto.reports.staff.person')}</label>
          <select id="reports-person" value={person} onChange={(event) => setPerson(event.target.value)}>
            <option value={ALL}>{t('corvanto.reports.staff.all_people')}</option>
            {ids.map((id) => <option key={id} value={id}>{nameOf(id)}</option>)}
          </select>
        </div>
      ) : null}
    </div>
  );
  if (sales?.rows === 'failed') return <ReadFailed className="reports-staff" bar={bar} />;
  const scope = moneyScope(sales?.stamps);
  const held = moneyHeldBack(scope);
  const shown = orderPeople(rows.filter((r) => person === ALL || r.staffId === person), sort, held);
  const top = Math.max(1, ...shown.map((r) => (held ? r.orders : r.revenueMinor)));
  const tipped = held ? [] : [...shown].filter((r) => r.tipsMinor > 0).sort((a, b) => b.tipsMinor - a.tipsMinor);
  const topTips = Math.max(1, ...tipped.map((r) => r.tipsMinor));
  const totalTips = shown.reduce((s, r) => s + r.tipsMinor, 0);
  const totalRevenue = shown.reduce((s, r) => s + r.revenueMinor, 0);
  const givers = held ? [] : shown.filter((r) => [r.discountsTakenMinor, r.discountsApprovedMinor, r.compsTakenMinor, r.compsApprovedMinor, r.voidsTakenMinor, r.voidsApprovedMinor].some((v) => v > 0));
  const dash = (minor: number) => (minor === 0 ? '—' : formatMoney(minor));
  const from = range.from;
  const to = range.to;
  return (
    <div className="reports-staff">
      {bar}
      {person !== ALL ? <p className="reports-hint">{t('corvanto.reports.staff.filtered_person')}</p> : null}
      {sales ? <MoneyNotice scope={scope} /> : null}
      {sales ? (
        <Card title={t('corvanto.reports.staff.sales')} side={held ? null : (
          <div className="reports-field">
            <label htmlFor="reports-sort">{t('corvanto.reports.staff.sort_label')}</label>
            <select id="reports-sort" value={sort} onChange={(event) => setSort(SORTS.find((s) => s === event.target.value) ?? 'sales')}>
              {SORTS.map((s) => <option key={s} value={s}>{t(`corvanto.reports.staff.sort_${s}`)}</option>)}
            </select>
          </div>
        )}>
          {shown.length === 0 ? <p>{t('corvanto.reports.staff.empty')}</p> : (
            <ul className="reports-rows">
              {shown.map((r) => {
                const avg = held || r.orders === 0 ? '—' : formatMoney(averageOf(r));
                const caption = r.guests > 0
                  ? t('corvanto.reports.staff.orders_guests_caption', { orders: r.orders, guests: r.guests, avg })
                  : t('corvanto.reports.staff.orders_caption', { orders: r.orders, avg });
                return (
                  <li key={r.staffId}>
                    <span>{nameOf(r.staffId)}<span className="reports-hint"> {caption}</span></span>
                    <span className="reports-meter" aria-hidden="true"><span style={{ width: `${(Math.max(0, held ? r.orders : r.revenueMinor) * 100) / top}%` }} /></span>
                    <span>{held ? '—' : formatMoney(r.revenueMinor)}{!held && r.tipsMinor > 0 ? ` · ${t('corvanto.reports.staff.tips_caption', { amount: formatMoney(r.tipsMinor) })}` : ''}</span>
                  </li>
                );
              })}
            </ul>
          )}
          <p className="reports-hint">{t('corvanto.reports.staff.sales_basis')}</p>
        </Card>
      ) : null}
      {tipped.length > 0 ? (
        <Card title={t('corvanto.reports.staff.tips')} side={<span>{t('corvanto.reports.staff.tips_total', { amount: formatMoney(totalTips), rate: tipRate(totalTips, totalRevenue) })}</span>}>
          <ul className="reports-rows">
            {tipped.map((r) => (
              <li key={r.staffId}>
                <span>{nameOf(r.staffId)}<span className="reports-hint"> {t('corvanto.reports.staff.tip_rate', { rate: tipRate(r.tipsMinor, r.revenueMinor) })}</span></span>
                <span className="reports-meter" aria-hidden="true"><span style={{ width: `${(r.tipsMinor * 100) / topTips}%` }} /></span>
                <span>{formatMoney(r.tipsMinor)}</span>
              </li>
            ))}
          </ul>
        </Card>
      ) : null}
      {from && to ? <HoursCard from={from} to={to} only={person === ALL ? null : person} /> : null}
      {givers.length > 0 ? (
        <Card title={t('corvanto.reports.staff.loss_control')}>
          <table className="reports-table">
            <thead>
              <tr>
                {(['person', 'discounts', 'comps', 'voids', 'approved'] as const).map((c) => <th key={c} scope="col">{t(`corvanto.reports.staff.${c}`)}</th>)}
              </tr>
            </thead>
            <tbody>
              {givers.map((r) => (
                <tr key={r.staffId}>
                  <th scope="row">{nameOf(r.staffId)}</th>
                  <td>{dash(r.discountsTakenMinor)}</td>
                  <td>{dash(r.compsTakenMinor)}</td>
                  <td>{dash(r.voidsTakenMinor)}</td>
                  <td>{dash(r.discountsApprovedMinor + r.compsApprovedMinor + r.voidsApprovedMinor)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </Card>
      ) : null}
    </div>
  );
}
