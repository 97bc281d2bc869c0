// The rows a settings tab is built from, shared with the tabs that live beside their own screens
// (the customers tab): a label at the start, its control at the end, and the marker the
// settings search's field flash looks for.
import { useId, type ReactNode } from 'react';

export function FieldRow({ label, hint, children }: { label: string; hint?: ReactNode; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="settings-row" data-settings-field="">
      <label className="settings-row__label" htmlFor={id}>{label}</label>
      <div className="settings-row__control">{children(id)}</div>
      {hint ? <p className="settings-row__hint">{hint}</p> : null}
    </div>
  );
}

export function SwitchRow({ label, checked, disabled = false, onChange, hint }: { label: string; checked: boolean; disabled?: boolean; onChange: (on: boolean) => void; hint?: ReactNode }) {
  return (
    <div className="settings-row settings-row--switch" data-settings-field="">
      <label className="settings-switch">
        <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
        <span>{label}</span>
      </label>
      {hint ? <p className="settings-row__hint">{hint}</p> : null}
    </div>
  );
}

export function Choice<V extends string | number>({ id, value, options, onChange, disabled = false }: {
  id: string;
  value: V;
  options: readonly { value: V; label: string }[];
  onChange: (value: V) => void;
  disabled?: boolean;
}) {
  return (
    <select id={id} className="settings-select" value={String(value)} disabled={disabled} onChange={(event) => {
      const picked = options.find((o) => String(o.value) === event.target.value);
      if (picked) onChange(picked.value);
    }}>
      {options.map((o) => (
        <option key={String(o.value)} value={String(o.value)}>{o.label}</option>
      ))}
    </select>
  );
}

/** A module's offer while it is off: its title, what it brings, and below them its switch (`children`). */
export function ModuleOffer({ title, points, label, children }: { title: string; points: readonly string[]; label?: string; children: ReactNode }) {
  return (
    <section className="settings-block" aria-label={label}>
      <h2 className="settings-block__title">{title}</h2>
      <ul>
        {points.map((point) => <li key={point}>{point}</li>)}
      </ul>
      {children}
    </section>
  );
}
