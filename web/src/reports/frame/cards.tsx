// The pieces every tab's cards are made of: a titled card, a tile with its figure, the switch
// between amounts and shares, and a channel's shown name.
import { useId, type ReactNode } from 'react';

import { useT } from '../../i18n/react';

export function Tile({ title, value, caption }: { title: string; value: string; caption?: string }) {
  return (
    <section role="region" className="reports-tile" aria-label={title}>
      <h3>{title}</h3>
      <p className="reports-tile__value">{value}</p>
      {caption ? <p className="reports-tile__caption">{caption}</p> : null}
    </section>
  );
}

export function Card({ title, children, side }: { title: string; children: ReactNode; side?: ReactNode }) {
  return (
    <section role="region" className="reports-card" aria-label={title}>
      <header className="reports-card__head">
        <h2>{title}</h2>
        {side}
      </header>
      {children}
    </section>
  );
}

export function ViewSwitch({ view, onChange }: { view: 'bar' | 'share'; onChange: (view: 'bar' | 'share') => void }) {
  const { t } = useT();
  return (
    <div role="group" className="reports-switcher">
      {(['bar', 'share'] as const).map((v) => (
        <button key={v} type="button" className="till-button till-button--outline" aria-pressed={view === v} onClick={() => onChange(v)}>
          {t(v === 'bar' ? 'corvanto.reports.sales.view_bar' : 'corvanto.reports.sales.view_share')}
        </button>
      ))}
    </div>
  );
}

export const channelName = (t: (key: string) => string, channel: string) => {
  const key = `corvanto.channel.${channel}`;
  const text = t(key);
  return text === key ? channel : text;
};

/** A labelled choice; the label stands beside the list, so the options are not part of its name. */
export function Choice({ label, value, options, onChange }: { label: string; value: string; options: { value: string; label: string }[]; onChange: (value: string) => void }) {
  const id = useId();
  return (
    <div className="reports-field">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={value} onChange={(event) => onChange(event.target.value)}>
        {options.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
      </select>
    </div>
  );
}
