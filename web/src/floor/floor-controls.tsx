// The floor editor's small controls: a number stepped with − and +, the colour choices, the
// rotation slider and the rounded-corner toggles.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import type { FloorCorners } from '../tables/floor-plan';
import { CORNER_KEYS, FLOOR_COLORS, ROTATION_STEP, stepCornerRadius, steppedValue, toggleCorner } from './floor-editor';

/** A number with "Decrease …" and "Increase …" beside it; a typed value is taken on leaving the
 *  field or on Enter. */
export function StepNumber({ label, value, min, max, step = 1, onChange }: {
  label: string; value: number; min: number; max: number; step?: number; onChange: (value: number) => void;
}) {
  const { t } = useT();
  const [draft, setDraft] = useState(String(value));
  useEffect(() => setDraft(String(value)), [value]);
  const take = () => {
    const next = steppedValue(draft, value, min, max);
    setDraft(String(next));
    if (next !== value) onChange(next);
  };
  return (
    <span className="settings-step">
      <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.decrease', { label })} disabled={value <= min}
        onClick={() => onChange(Math.max(min, value - step))}>−</button>
      <input type="text" inputMode="decimal" aria-label={label} value={draft} onChange={(e) => setDraft(e.target.value)} onBlur={take}
        onKeyDown={(e) => { if (e.key === 'Enter') take(); }} />
      <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.increase', { label })} disabled={value >= max}
        onClick={() => onChange(Math.min(max, value + step))}>+</button>
    </span>
  );
}

export function ColorChoice({ label, value, onChange }: { label: string; value: string | undefined; onChange: (color: string | undefined) => void }) {
  const { t } = useT();
  const options: (string | undefined)[] = [undefined, ...FLOOR_COLORS];
  return (
    <div className="settings-colors" role="radiogroup" aria-label={label}>
      {options.map((color) => (
        <button key={color ?? 'none'} type="button" role="radio" aria-checked={value === color} className="settings-colors__swatch"
          aria-label={color ? t('corvanto.floor_tab.color_named', { color }) : t('corvanto.floor_tab.color_default')}
          style={color ? { backgroundColor: color } : undefined} onClick={() => onChange(color)}>
          {color ? null : '×'}
        </button>
      ))}
    </div>
  );
}

export function RotationSlider({ value, onChange }: { value: number; onChange: (deg: number) => void }) {
  const { t } = useT();
  const label = t('corvanto.floor_tab.rotation', { deg: value });
  return (
    <label className="settings-row" data-settings-field="">
      <span className="settings-row__label">{label}</span>
      <input type="range" role="slider" className="settings-rotation" min={0} max={345} step={ROTATION_STEP} value={value} aria-label={label}
        onChange={(e) => onChange(Number(e.target.value))} />
    </label>
  );
}

/** Four corner toggles; with one on, the radius steps with − and +. */
export function CornerToggles({ corners, w, h, onChange }: { corners: FloorCorners | undefined; w: number; h: number; onChange: (corners: FloorCorners | undefined) => void }) {
  const { t } = useT();
  return (
    <div className="settings-row" data-settings-field="" role="group" aria-label={t('corvanto.floor_tab.corners')}>
      <span className="settings-row__label">{t('corvanto.floor_tab.corners')}</span>
      <span className="settings-step">
        {CORNER_KEYS.map((corner) => (
          <button key={corner} type="button" className="button-outline" aria-pressed={corners?.[corner] ?? false}
            aria-label={t('corvanto.floor_tab.corner_round', { corner })} onClick={() => onChange(toggleCorner(corners, corner, w, h))}>{corner}</button>
        ))}
        {corners ? (
          <>
            <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.corner_radius_down')} onClick={() => onChange(stepCornerRadius(corners, -1, w, h))}>−</button>
            <output className="settings-step__value">{corners.r}</output>
            <button type="button" className="button-outline" aria-label={t('corvanto.floor_tab.corner_radius_up')} onClick={() => onChange(stepCornerRadius(corners, 1, w, h))}>+</button>
          </>
        ) : null}
      </span>
    </div>
  );
}
