// The screen's own settings: ticket size, lane layout, the service strip, the keys and, folded
// away, setting the device up again.
import { useEffect, useState } from 'react';

import { ResetButton } from '../connection/ResetDialog';
import { useT } from '../i18n/react';
import { Dialog } from './Dialog';
import { ACTIONS, isModifierKey, keyLabel, keyName, keysLabel, keyTakenBy, resolveKeyMap, type Action } from './keys';
import type { Density, KdsPrefs } from './prefs';

type Props = { prefs: KdsPrefs; loaded: boolean; saving: boolean; save: (change: Record<string, unknown>) => void; onClose: () => void };

function Choice<V extends string>({ legend, value, options, disabled, onChange }: {
  legend: string; value: V; options: [V, string][]; disabled: boolean; onChange: (v: V) => void;
}) {
  return (
    <fieldset className="kds-settings__choice">
      <legend>{legend}</legend>
      {options.map(([v, label]) => (
        <label key={v} className="kds-settings__option">
          <input type="radio" checked={value === v} disabled={disabled} onChange={() => onChange(v)} /> {label}
        </label>
      ))}
    </fieldset>
  );
}

/** The key map editor; a waiting "Change" catches the next key before the page sees it. */
function KeyMapEditor({ prefs, disabled, save }: { prefs: KdsPrefs; disabled: boolean; save: Props['save'] }) {
  const { t } = useT();
  const map = resolveKeyMap(prefs.keyMap);
  const [waiting, setWaiting] = useState<Action | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  useEffect(() => {
    if (!waiting) return;
    const catchKey = (event: KeyboardEvent) => {
      if (event.repeat || isModifierKey(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      setWaiting(null);
      if (event.key === 'Escape') return;
      const name = keyName(event);
      const other = keyTakenBy(map, waiting, name);
      if (other) {
        setRefusal(t('corvanto.kds.key_taken', { key: keyLabel(name), action: t(`corvanto.kds.action.${other}`) }));
        return;
      }
      setRefusal(null);
      const stored = typeof prefs.keyMap === 'object' && prefs.keyMap !== null ? prefs.keyMap : {};
      save({ keyMap: { ...stored, [waiting]: [name] } });
    };
    window.addEventListener('keydown', catchKey, true);
    return () => window.removeEventListener('keydown', catchKey, true);
  }, [waiting, map, prefs.keyMap, save, t]);
  const stored = typeof prefs.keyMap === 'object' && prefs.keyMap !== null;
  return (
    <section className="kds-settings__keys">
      <h3>{t('corvanto.kds.keys')}</h3>
      <p>{t('corvanto.kds.keys_hint')}</p>
      {refusal ? <p role="alert">{refusal}</p> : null}
      <ul>
        {ACTIONS.map((action) => (
          <li key={action} className="kds-settings__key">
            <span>{t(`corvanto.kds.action.${action}`)}</span>
            <span>{waiting === action ? t('corvanto.kds.press_key') : keysLabel(map[action])}</span>
            <button type="button" className="kds-button" disabled={disabled || (waiting !== null && waiting !== action)}
              aria-label={waiting === action ? t('common.cancel') : t('corvanto.kds.change_key_for', { action: t(`corvanto.kds.action.${action}`) })}
              onClick={() => { setRefusal(null); setWaiting(waiting === action ? null : action); }}>
              {waiting === action ? t('common.cancel') : t('corvanto.kds.change_key')}
            </button>
          </li>
        ))}
      </ul>
      <button type="button" className="kds-button" disabled={disabled || !stored} onClick={() => save({ keyMap: null })}>
        {t('corvanto.kds.reset_keys')}
      </button>
    </section>
  );
}

export function SettingsDialog({ prefs, loaded, saving, save, onClose }: Props) {
  const { t } = useT();
  const disabled = !loaded || saving;
  return (
    <Dialog title={t('corvanto.kds.settings')} onClose={onClose} className="kds-settings">
      <Choice<Density> legend={t('corvanto.kds.ticket_size')} value={prefs.ticketDensity} disabled={disabled}
        options={(['roomy', 'normal', 'tight'] as const).map((d) => [d, t(`corvanto.kds.density.${d}`)])}
        onChange={(v) => save({ ticketDensity: v })} />
      <Choice<'columns' | 'stacked'> legend={t('corvanto.kds.lanes')} value={prefs.laneLayout} disabled={disabled}
        options={(['columns', 'stacked'] as const).map((l) => [l, t(`corvanto.kds.layout.${l}`)])}
        onChange={(v) => save({ laneLayout: v })} />
      <p className="kds-settings__note">{t('corvanto.kds.layout_note')}</p>
      <p className="kds-settings__note">{t('corvanto.kds.thresholds_note')}</p>
      <label className="kds-settings__option">
        <input type="checkbox" role="switch" checked={prefs.paceStrip} disabled={disabled} onChange={(e) => save({ paceStrip: e.target.checked })} />{' '}
        {t('corvanto.kds.pace_switch')}
      </label>
      <p className="kds-settings__note">{t('corvanto.kds.pace_switch_note')}</p>
      <KeyMapEditor prefs={prefs} disabled={disabled} save={save} />
      <details className="kds-settings__setup">
        <summary>{t('corvanto.kds.device_setup')}</summary>
        <p className="kds-settings__note">{t('corvanto.kds.device_setup_note')}</p>
        <ResetButton ungated={false} label={t('corvanto.kds.setup_again')} />
      </details>
    </Dialog>
  );
}
