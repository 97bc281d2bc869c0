// "Charges & discounts": the automatic charges and discounts every terminal adds to an order of
// the channels they name. Saved as the "charges" document.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSetting } from '../platform/client';
import { writeSetting } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { CHANNELS, chargeProblems, chargesDocument, newRow, rowsOf, type Basis, type ChargeRow } from './charges';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';
import { digitsWhenUnknown } from '../format/money';

type Loaded = { rows: ChargeRow[]; digits: number };

async function readCharges(): Promise<Loaded> {
  const [stored, digits] = await Promise.all([readSetting('charges'), readSetting('venue.currencyDigits').then((read) => read ?? digitsWhenUnknown)]);
  return { rows: rowsOf(stored ?? null, digits), digits };
}

export function ChargesTab() {
  const { t } = useT();
  const [saved, setSaved] = useState<Loaded | null>(null);
  const [rows, setRows] = useState<ChargeRow[] | null>(null);
  const read = useLoaderInto(readCharges, 'charges settings', (loaded) => {
    setSaved(loaded);
    setRows(loaded.rows);
  });
  const digits = saved?.digits ?? digitsWhenUnknown;
  const dirty = saved !== null && rows !== null && JSON.stringify(saved.rows) !== JSON.stringify(rows);
  useSettingsSection('charges', {
    isDirty: dirty,
    problems: rows ? chargeProblems(rows, digits) : [],
    submit: async () => {
      if (!rows || !saved) return;
      await writeSetting(settingsActor(), 'charges', chargesDocument(rows, digits));
      setSaved({ ...saved, rows });
    },
    reset: () => saved && setRows(saved.rows),
  }, { label: t('corvanto.settings_nav.charges') });
  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!rows) return null;
  const change = (index: number, edit: Partial<ChargeRow>) => setRows(rows.map((row, i) => (i === index ? { ...row, ...edit } : row)));
  return (
    <div className="settings-stack">
      <p className="settings-block__intro">{t('corvanto.charges.intro')}</p>
      {rows.length === 0 ? <p>{t('corvanto.charges.none')}</p> : null}
      {rows.map((row, index) => (
        <section key={row.id} className="settings-block settings-charge">
          <FieldRow label={t('corvanto.charges.label')}>
            {(id) => <input id={id} type="text" value={row.label} onChange={(event) => change(index, { label: event.target.value })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.charges.type')}>
            {(id) => <Choice<ChargeRow['kind']> id={id} value={row.kind} options={[
              { value: 'charge', label: t('corvanto.charges.kind_charge') },
              { value: 'discount', label: t('corvanto.charges.kind_discount') },
            ]} onChange={(kind) => change(index, { kind })} />}
          </FieldRow>
          <FieldRow label={t('corvanto.charges.basis')}>
            {(id) => <Choice<Basis> id={id} value={row.basis} options={[
              { value: 'percent', label: t('corvanto.charges.basis_percent') },
              { value: 'fixed_per_order', label: t('corvanto.charges.basis_fixed_per_order') },
              { value: 'fixed_per_guest', label: t('corvanto.charges.basis_fixed_per_guest') },
            ]} onChange={(basis) => change(index, { basis })} />}
          </FieldRow>
          <FieldRow label={t(row.basis === 'percent' ? 'corvanto.charges.rate_pct' : 'corvanto.charges.amount')}>
            {(id) => <input id={id} type="text" inputMode="decimal" value={row.value} onChange={(event) => change(index, { value: event.target.value })} />}
          </FieldRow>
          <fieldset className="settings-row" data-settings-field="">
            <legend className="settings-row__label">{t('corvanto.charges.channels')}</legend>
            <div className="settings-channels">
              {CHANNELS.map((channel) => (
                <label key={channel} className="settings-switch">
                  <input type="checkbox" checked={row.channels.includes(channel)} onChange={(event) =>
                    change(index, { channels: event.target.checked ? [...row.channels, channel] : row.channels.filter((c) => c !== channel) })} />
                  <span>{t(`corvanto.charges.${channel}`)}</span>
                </label>
              ))}
            </div>
          </fieldset>
          {row.kind === 'charge' ? (
            <SwitchRow label={t('corvanto.charges.removal_needs_manager')} checked={row.removalRequiresApproval} onChange={(on) => change(index, { removalRequiresApproval: on })} />
          ) : null}
          {row.kind === 'charge' && row.basis === 'percent' ? (
            <SwitchRow label={t('corvanto.charges.applies_to_fixed')} checked={row.appliesToFixedCharges} onChange={(on) => change(index, { appliesToFixedCharges: on })} />
          ) : null}
          <button type="button" className="button-outline" onClick={() => setRows(rows.filter((_, i) => i !== index))}>
            {t('corvanto.charges.remove', { label: row.label.trim() || row.id })}
          </button>
        </section>
      ))}
      <button type="button" className="button-outline" onClick={() => setRows([...rows, newRow(rows)])}>
        {t('corvanto.charges.add')}
      </button>
    </div>
  );
}
