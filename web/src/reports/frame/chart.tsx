// The reports' charts as accessible SVG: bars of values, and a ring of shares.
import { useId, useState, type ReactNode } from 'react';

import { useT } from '../../i18n/react';
import { TillDialog } from '../../ui/Dialog';

export type Bar = { label: string; value: number; shown: string };

export function BarChart({ title, bars }: { title: string; bars: Bar[] }) {
  const top = Math.max(1, ...bars.map((b) => b.value));
  const width = 100 / Math.max(1, bars.length);
  return (
    <svg className="reports-bars" viewBox="0 0 100 60" preserveAspectRatio="none" role="img" aria-label={title}>
      {bars.map((bar, i) => {
        const height = (Math.max(0, bar.value) / top) * 50;
        return (
          <g key={bar.label}>
            <title>{`${bar.label}: ${bar.shown}`}</title>
            <rect x={i * width + width * 0.1} y={52 - height} width={width * 0.8} height={height} className="reports-bars__bar" />
            <text x={i * width + width / 2} y={59} textAnchor="middle" className="reports-bars__label">{bar.label}</text>
          </g>
        );
      })}
    </svg>
  );
}

export type Slice = { label: string; value: number };

/** Each slice's whole per cent of the total of the non-negative values. */
export function RingChart({ title, slices }: { title: string; slices: Slice[] }) {
  const total = slices.reduce((s, x) => s + Math.max(0, x.value), 0);
  let start = 0;
  return (
    <figure className="reports-ring">
      <svg viewBox="-1.2 -1.2 2.4 2.4" role="img" aria-label={title}>
        {slices.map((slice, i) => {
          const part = total > 0 ? Math.max(0, slice.value) / total : 0;
          const a0 = start * 2 * Math.PI;
          start += part;
          const a1 = start * 2 * Math.PI;
          const large = part > 0.5 ? 1 : 0;
          const d = `M ${Math.sin(a0)} ${-Math.cos(a0)} A 1 1 0 ${large} 1 ${Math.sin(a1)} ${-Math.cos(a1)}`;
          return part > 0 ? <path key={slice.label} d={d} className={`reports-ring__slice reports-colour-${i % 5}`} /> : null;
        })}
      </svg>
      <figcaption>
        <ul>
          {slices.map((slice) => (
            <li key={slice.label}>{`${slice.label} ${total > 0 ? Math.round((Math.max(0, slice.value) * 100) / total) : 0}%`}</li>
          ))}
        </ul>
      </figcaption>
    </figure>
  );
}

/** A card's chart with the button that opens it full screen. */
export function Expandable({ title, children }: { title: string; children: ReactNode }) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  return (
    <>
      <div className="reports-chart">{children}</div>
      <button type="button" className="till-button till-button--outline" onClick={() => setOpen(true)}>{t('corvanto.reports.chart_expand')}</button>
      {open ? (
        <TillDialog title={title} onClose={() => setOpen(false)} wide>
          <div className="reports-chart reports-chart--full">{children}</div>
        </TillDialog>
      ) : null}
    </>
  );
}

export type Stack = { label: string; tooltip: string; parts: { value: number; colour: number }[]; partial?: boolean };

// Labels thin out so that no more than about fifteen stand under the bars.
const labelStep = (n: number) => Math.max(1, Math.ceil(n / 15));

/** Bars of stacked parts; a partial day's bar is hatched. */
export function StackedBars({ title, stacks, legend }: { title: string; stacks: Stack[]; legend?: { label: string; colour: number }[] }) {
  const hatch = useId().replace(/:/g, '');
  const top = Math.max(1, ...stacks.map((s) => s.parts.reduce((sum, p) => sum + Math.max(0, p.value), 0)));
  const width = 100 / Math.max(1, stacks.length);
  const step = labelStep(stacks.length);
  return (
    <figure className="reports-figure">
      <svg className="reports-bars" viewBox="0 0 100 60" preserveAspectRatio="none" role="img" aria-label={title}>
        <defs>
          <pattern id={hatch} width="2" height="2" patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
            <rect width="1" height="2" className="reports-hatch" />
          </pattern>
        </defs>
        {stacks.map((stack, i) => {
          let y = 52;
          return (
            <g key={`${stack.label}-${i}`}>
              <title>{stack.tooltip}</title>
              {stack.parts.map((part, j) => {
                const h = (Math.max(0, part.value) / top) * 50;
                y -= h;
                return h > 0 ? <rect key={j} x={i * width + width * 0.1} y={y} width={width * 0.8} height={h} className={`reports-colour-${part.colour % 5}`} /> : null;
              })}
              {stack.partial ? <rect x={i * width + width * 0.1} y={y} width={width * 0.8} height={52 - y} fill={`url(#${hatch})`} /> : null}
              {i % step === 0 ? <text x={i * width + width / 2} y={59} textAnchor="middle" className="reports-bars__label">{stack.label}</text> : null}
            </g>
          );
        })}
      </svg>
      {legend && legend.length > 1 ? (
        <figcaption>
          <ul className="reports-legend">
            {legend.map((l) => <li key={l.label}><span className={`reports-swatch reports-colour-${l.colour % 5}`} aria-hidden="true" />{l.label}</li>)}
          </ul>
        </figcaption>
      ) : null}
    </figure>
  );
}

export type Point = { label: string; value: number | null; shown: string; partial?: boolean };

/** Points joined by a line; a partial day's point stands apart, dashed. */
export function PointChart({ title, points }: { title: string; points: Point[] }) {
  const values = points.flatMap((p) => (p.value === null ? [] : [p.value]));
  const top = Math.max(1, ...values);
  const width = 100 / Math.max(1, points.length);
  const step = labelStep(points.length);
  const at = (i: number, v: number) => [i * width + width / 2, 52 - (Math.max(0, v) / top) * 50] as const;
  const line = points.flatMap((p, i) => (p.value === null || p.partial ? [] : [at(i, p.value).join(',')])).join(' ');
  return (
    <svg className="reports-bars" viewBox="0 0 100 60" preserveAspectRatio="none" role="img" aria-label={title}>
      <polyline points={line} className="reports-line" />
      {points.map((p, i) => {
        if (p.value === null) return null;
        const [x, y] = at(i, p.value);
        return (
          <g key={`${p.label}-${i}`}>
            <title>{`${p.label}: ${p.shown}`}</title>
            <circle cx={x} cy={y} r={1.2} className={p.partial ? 'reports-point reports-point--partial' : 'reports-point'} />
          </g>
        );
      })}
      {points.map((p, i) => (i % step === 0 ? <text key={`l${i}`} x={i * width + width / 2} y={59} textAnchor="middle" className="reports-bars__label">{p.label}</text> : null))}
    </svg>
  );
}
