// The rows every settings tab is built from: a label at the start, its control at the end, and
// the marker the search's field flash looks for.

export { FieldRow, SwitchRow } from '../ui/settings-rows';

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
