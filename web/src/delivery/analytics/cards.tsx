// The analytics tab's cards: each draws its part of the back end's figures. They take the tab's own
// `t`: a translation hook in each card set up a translator of its own on every first draw.
import { useId, useRef, type PointerEvent, type ReactNode } from 'react';

import { weekdayOrder } from '../../format/dates';
import { A, money, type Translate, type VenueInputs } from './AnalyticsTab';
import type { AnalyticsArrivals, AnalyticsCost } from '../../generated/records';
import {
  analyticsPlatformLabel as label, DISHES_SHOWN, endingsPresent, platformSlot, shadeStep, type Ending, type Figures, type PlatformFigures,
} from './figures';

const ENDING_KEYS: Record<Ending, string> = {
  sale: 'ending_sale', live: 'ending_live', rejected: 'ending_rejected', unaccepted: 'ending_unaccepted', cancelled_before: 'ending_cancelled_before',
  cancelled_after_accept: 'ending_cancelled_after_accept', cancelled_after_ready: 'ending_cancelled_after_ready', voided: 'ending_voided',
};
const REASONS_SHOWN = 4;

export const percent = (share: number | null) => (share === null ? '—' : `${Math.round(share * 100)}%`);
const oneDecimal = (v: number) => v.toFixed(1);
const hh = (h: number) => `${String(h).padStart(2, '0')}:00`;

export function Card({ title, children, note }: { title: string; children: ReactNode; note?: string }) {
  return (
    <section className="analytics-card" role="region" aria-label={title}>
      <h2>{title}</h2>
      {children}
      {note ? <p className="analytics-note">{note}</p> : null}
    </section>
  );
}

const Swatch = ({ platform }: { platform: string }) => <span className={`analytics-swatch analytics-slot-${platformSlot(platform)}`} aria-hidden="true" />;

export function SideBySideCard({ t, platforms }: { t: Translate; platforms: PlatformFigures[] }) {
  const top = Math.max(0, ...platforms.map((p) => p.revenueMinor));
  return (
    <Card title={t(`${A}side_by_side`)} note={t(`${A}side_by_side_note`)}>
      <ul className="analytics-bars">
        {platforms.map((p) => (
          <li key={p.platform}>
            <span><Swatch platform={p.platform} /><strong>{label(p.platform)}</strong></span>
            <span>{t(`${A}sold_of_offers`, { sales: p.sales, offers: p.offers, avg: money(p.averageBasketMinor) })}</span>
            <span className="analytics-bar"><span className={`analytics-slot-${platformSlot(p.platform)}`} style={{ inlineSize: `${top === 0 ? 0 : (p.revenueMinor / top) * 100}%` }} /></span>
            <span>{money(p.revenueMinor)} · {t(`${A}of_online`, { percent: percent(p.share) })}</span>
          </li>
        ))}
      </ul>
    </Card>
  );
}

export function EndingsCard({ t, platforms }: { t: Translate; platforms: PlatformFigures[] }) {
  const refused = platforms.filter((p) => p.refusedReasons.length > 0);
  return (
    <Card title={t(`${A}endings`)} note={t(`${A}endings_note`)}>
      <div className="analytics-scroll">
        <table className="analytics-table">
          <thead><tr><th />{platforms.map((p) => <th key={p.platform} scope="col">{label(p.platform)}</th>)}</tr></thead>
          <tbody>
            {endingsPresent(platforms).map((e) => (
              <tr key={e}><th scope="row">{t(`${A}${ENDING_KEYS[e]}`)}</th>{platforms.map((p) => <td key={p.platform}>{p.endings[e]}</td>)}</tr>
            ))}
          </tbody>
        </table>
      </div>
      {refused.length > 0 ? (
        <>
          <h3>{t(`${A}refused_why`)}</h3>
          <ul>
            {refused.map((p) => {
              const shown = p.refusedReasons.slice(0, REASONS_SHOWN).map((r) => `${r.reason ?? t(`${A}no_reason`)} (${r.count})`).join(' · ');
              const more = p.refusedReasons.length - REASONS_SHOWN;
              return <li key={p.platform}><strong>{label(p.platform)}</strong> {shown}{more > 0 ? ` ${t(`${A}more_reasons`, { count: more })}` : ''}</li>;
            })}
          </ul>
        </>
      ) : null}
    </Card>
  );
}

export function SpeedCard({ t, platforms }: { t: Translate; platforms: PlatformFigures[] }) {
  const lines: [string, (p: PlatformFigures) => string][] = [
    [`${A}time_to_accept`, (p) => p.accept],
    [`${A}accepted_to_ready`, (p) => p.ready],
    [`${A}ready_on_time`, (p) => (p.promised === 0 ? '—' : t(`${A}ontime_of_total`, { ontime: p.promised - p.late, total: p.promised }))],
  ];
  return (
    <Card title={t(`${A}speed`)} note={t(`${A}speed_note`)}>
      <div className="analytics-scroll">
        <table className="analytics-table">
          <thead><tr><th />{platforms.map((p) => <th key={p.platform} scope="col">{label(p.platform)}</th>)}</tr></thead>
          <tbody>
            {lines.map(([key, cell]) => <tr key={key}><th scope="row">{t(key)}</th>{platforms.map((p) => <td key={p.platform}>{cell(p)}</td>)}</tr>)}
          </tbody>
        </table>
      </div>
    </Card>
  );
}

/** The arrivals, with the first `grids` of the platforms' heat grids (the note under the last). */
export function ArrivalsCard({ t, grid, grids, inputs, holidays, withoutHolidays, onWithoutHolidays }: {
  t: Translate; grid: AnalyticsArrivals; grids: number; inputs: VenueInputs; holidays: number; withoutHolidays: boolean; onWithoutHolidays: (on: boolean) => void;
}) {
  const days = weekdayOrder(inputs.weekStart);
  // Looked up once for every grid: the weekdays' names, the hours' texts, the grids' one header.
  const dayName: Record<number, string> = Object.fromEntries(days.map((d) => [d, t(`corvanto.reports.trends.wd${d}`)]));
  const hours = grid.hours.map((h) => [h, hh(h)] as const);
  // The notes close the card once its last grid is in: drawn above the later grids, they would move.
  const last = grids >= grid.grids.length;
  return (
    <Card title={t(`${A}arrivals`)} note={last ? t(`${A}arrivals_note`) : undefined}>
      {holidays > 0 ? (
        <label className="analytics-switch">
          <input type="checkbox" role="switch" checked={withoutHolidays} onChange={(e) => onWithoutHolidays(e.target.checked)} />
          <span>{t(`${A}without_holidays`)}</span>
          {withoutHolidays ? <span>{t('corvanto.reports.trends.weekday_excluded', { count: grid.holidaysLeftOut })}</span> : null}
        </label>
      ) : null}
      {grid.grids.slice(0, grids).map((g) => {
        const slot = `analytics-slot-${platformSlot(g.platform)}`;
        return (
          <div key={g.platform} className="analytics-grid-block">
            <h3><Swatch platform={g.platform} />{label(g.platform)}</h3>
            <p>{g.peak
              ? t(`${A}busiest`, { day: dayName[g.peak.weekday] ?? t(`corvanto.reports.trends.wd${g.peak.weekday}`), hour: hh(g.peak.hour), value: oneDecimal(g.peak.value), count: g.peak.value === 1 ? 1 : 2 })
              : t(`${A}no_offers`)}</p>
            <HeatGrid cells={g.cells} days={days} dayName={dayName} hours={hours} max={grid.max} slot={slot} />
          </div>
        );
      })}
      {last ? <p className="analytics-note">{t(`${A}darkest`, { value: oneDecimal(grid.max) })}</p> : null}
    </Card>
  );
}

// A heat grid's geometry, in px: the hour labels' column, the weekday names' row, a cell and the gap.
const HOUR_W = 44;
const HEAD_H = 20;
const CELL_W = 28;
const CELL_H = 16;
const GAP = 2;
const SHADES = [0, 1, 2, 3, 4];

/**
 * One platform's grid drawn as one picture: a path for each shade, one for the empty hours and one
 * for the weekdays the range did not contain, over the labels. A grid of table cells cost the web
 * view's first layout of the tab a few hundred elements; the figures stay for screen readers as a
 * list, a weekday a line, and each cell's figure shows as the picture's tooltip under the pointer.
 */
export function HeatGrid({ cells, days, dayName, hours, max, slot }: {
  cells: (number | null)[][]; days: number[]; dayName: Record<number, string>; hours: (readonly [number, string])[]; max: number; slot: string;
}) {
  const hatch = useId();
  const tip = useRef<HTMLTitleElement>(null);
  const cellW = Math.max(CELL_W, ...days.map((d) => (dayName[d]?.length ?? 0) * 7 + 4));
  const x = (col: number) => HOUR_W + col * (cellW + GAP);
  const y = (row: number) => HEAD_H + row * (CELL_H + GAP);
  const rect = (col: number, row: number) => `M${x(col)},${y(row)}h${cellW}v${CELL_H}h${-cellW}z`;
  const paths: Record<string, string[]> = { none: [], zero: [], ...Object.fromEntries(SHADES.map((k) => [k, []])) };
  days.forEach((d, col) => hours.forEach(([h], row) => {
    const v = cells[d]?.[h] ?? null;
    paths[v === null ? 'none' : v > 0 ? shadeStep(v, max) : 'zero']!.push(rect(col, row));
  }));
  const width = x(days.length);
  const height = y(hours.length);
  const figure = (d: number, h: number) => {
    const v = cells[d]?.[h] ?? null;
    return v === null ? '—' : oneDecimal(v);
  };
  const point = (e: PointerEvent<SVGSVGElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const col = Math.floor((e.clientX - box.left - HOUR_W) / (cellW + GAP));
    const row = Math.floor((e.clientY - box.top - HEAD_H) / (CELL_H + GAP));
    const d = days[col];
    const hour = hours[row];
    if (tip.current) tip.current.textContent = d === undefined || !hour ? '' : `${dayName[d]} ${hour[1]} · ${figure(d, hour[0])}`;
  };
  return (
    <>
      <div className="analytics-scroll">
        <svg className={`analytics-heat ${slot}`} width={width} height={height} viewBox={`0 0 ${width} ${height}`} aria-hidden="true" onPointerMove={point}>
          <title ref={tip} />
          <defs>
            <pattern id={hatch} width="6" height="6" patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
              <rect className="analytics-heat--none" width="3" height="6" />
            </pattern>
          </defs>
          {days.map((d, col) => <text key={d} x={x(col) + cellW / 2} y={HEAD_H - 6} textAnchor="middle">{dayName[d]}</text>)}
          {hours.map(([h, text], row) => <text key={h} x={HOUR_W - 6} y={y(row) + CELL_H - 4} textAnchor="end">{text}</text>)}
          {Object.entries(paths).map(([shade, drawn]) => (drawn.length === 0 ? null : (
            <path key={shade} d={drawn.join('')} data-shade={shade} fill={shade === 'none' ? `url(#${hatch})` : undefined}
              className={shade === 'zero' ? 'analytics-heat--zero' : shade === 'none' ? undefined : `analytics-shade-${shade}`} />
          )))}
        </svg>
      </div>
      <ul className="analytics-sr">
        {days.map((d) => <li key={d}>{`${dayName[d]}: ${hours.map(([h, text]) => `${text} ${figure(d, h)}`).join(', ')}`}</li>)}
      </ul>
    </>
  );
}

/**
 * A dish's bar, its platforms' parts side by side, as one element's background: hard stops at each
 * part's end, the rest left to the bar's own colour.
 */
export function dishBar(parts: { platform: string; grossMinor: number }[], top: number): string {
  let at = 0;
  const stops = parts.map((p) => {
    const from = at;
    at += top === 0 ? 0 : (p.grossMinor / top) * 100;
    return `var(--color-chart-${platformSlot(p.platform)}) ${from}% ${at}%`;
  });
  return `linear-gradient(to right, ${[...stops, `transparent ${at}%`].join(', ')})`;
}

export function DishesCard({ t, figures }: { t: Translate; figures: Pick<Figures, 'dishes' | 'dishCount'> }) {
  const list = figures.dishes;
  if (list.length === 0) return <Card title={t(`${A}dishes`)}><p>{t(`${A}no_dishes`)}</p></Card>;
  const top = list[0]!.grossMinor;
  return (
    <Card title={t(`${A}dishes`)} note={t(`${A}dishes_note`)}>
      <ul className="analytics-bars">
        {list.map((d) => (
          <li key={`${d.brand}/${d.catalogItemId}`}>
            <strong>{d.name}</strong>
            <span>{[...(d.linked ? [] : [t(`${A}not_linked`)]), ...d.byPlatform.map((p) => `${label(p.platform)} ${percent(p.share)}`)].join(' · ')}</span>
            <span className="analytics-bar" title={d.byPlatform.map((p) => `${label(p.platform)} · ${p.qty} · ${money(p.grossMinor)}`).join('\n')}
              style={{ backgroundImage: dishBar(d.byPlatform, top) }} />
            <span>{money(d.grossMinor)}</span>
          </li>
        ))}
      </ul>
      {figures.dishCount > DISHES_SHOWN ? <p>{t(`${A}top_dishes`, { count: DISHES_SHOWN })}</p> : null}
    </Card>
  );
}

export function CostsCard({ t, costs, inputs, onTerms }: { t: Translate; costs: AnalyticsCost[]; inputs: VenueInputs; onTerms: () => void }) {
  const title = t(`${A}costs`);
  const termsButton = <button type="button" className="till-button till-button--outline" onClick={onTerms}>{t(`${A}terms_button`)}</button>;
  if (!costs.some((c) => c.estimated > 0) && Object.keys(inputs.terms).length === 0) {
    return <Card title={title}><p>{t(`${A}costs_empty`)}</p>{termsButton}</Card>;
  }
  const approx = (v: string) => `≈ ${v}`;
  const figure = (c: (typeof costs)[number], v: string) => (c.estimated === 0 ? '—' : v);
  const lines: [string, (c: (typeof costs)[number]) => ReactNode][] = [
    ['menu_value', (c) => figure(c, money(c.menuValueMinor))],
    ['commission', (c) => figure(c, approx(money(c.commissionMinor)))],
    ['commission_vat', (c) => figure(c, approx(money(c.vatMinor)))],
    ['fees', (c) => figure(c, approx(money(c.feeMinor)))],
    ['venue_share', (c) => figure(c, money(c.venueShareMinor))],
    ['cost', (c) => <strong>{figure(c, approx(money(c.costMinor)))}</strong>],
    ['take_rate', (c) => figure(c, c.takeRate === null ? '—' : approx(`${(c.takeRate * 100).toFixed(1)}%`))],
    ['estimated', (c) => t(`${A}estimated_of`, { estimated: c.estimated, sales: c.estimated + c.withoutTerms + c.foreign })],
  ];
  return (
    <Card title={title} note={t(`${A}costs_note`)}>
      <div className="analytics-scroll">
        <table className="analytics-table">
          <thead><tr><th />{costs.map((c) => <th key={c.platform} scope="col">{label(c.platform)}</th>)}</tr></thead>
          <tbody>
            {lines.map(([key, cell]) => <tr key={key}><th scope="row">{t(`${A}${key}`)}</th>{costs.map((c) => <td key={c.platform}>{cell(c)}</td>)}</tr>)}
          </tbody>
        </table>
      </div>
      {costs.some((c) => c.withoutTerms > 0) ? <p className="analytics-note">{t(`${A}without_terms_note`)}</p> : null}
      {costs.some((c) => c.foreign > 0) ? <p className="analytics-note">{t(`${A}foreign_note`)}</p> : null}
      {termsButton}
    </Card>
  );
}
