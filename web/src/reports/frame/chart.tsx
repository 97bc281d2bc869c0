// The reports' charts as accessible SVG: bars of values, and a ring of shares.
import { useState, type ReactNode } from 'react';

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
