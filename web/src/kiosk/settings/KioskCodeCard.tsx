// The kiosks' maintenance code: written at once, outside the page's draft, as the person signed
// in. The page learns only whether a code is set, never the code's record.
import { useState } from 'react';

import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import { member } from '../../platform/guards';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { settingsActor } from '../../staff/settings-actor';
import { checkMaintenanceCode, codeDigits } from './draft';

const S = 'corvanto.kiosk_settings.';

function failureText(error: unknown): string {
  if (member(member(error, 'rejection'), 'reason') === 'maintenance_code_is_a_pin') return `${S}code_is_pin`;
  if (member(member(error, 'rejection'), 'code') === 'FORBIDDEN' || member(error, 'code') === 'FORBIDDEN') return `${S}code_forbidden`;
  return `${S}code_failed`;
}

export function KioskCodeCard({ codeSet, onChanged }: { codeSet: boolean; onChanged: (set: boolean) => void }) {
  const { t } = useT();
  const [code, setCode] = useState('');
  const [again, setAgain] = useState('');
  const [busy, setBusy] = useState(false);
  const [said, setSaid] = useState<{ text: string; failed: boolean } | null>(null);
  const check = checkMaintenanceCode(code, again);
  const send = async (next: string | null) => {
    setBusy(true);
    setSaid(null);
    try {
      const answer = await commands.setKioskMaintenanceCode({ actorStaffId: settingsActor() ?? '', code: next });
      if (answer.status === 'ok') {
        setSaid({ text: t(next === null ? `${S}code_removed` : `${S}code_saved`), failed: false });
        setCode('');
        setAgain('');
        onChanged(next !== null);
      } else setSaid({ text: t(failureText(answer.error)), failed: true });
    } catch {
      setSaid({ text: t(`${S}code_failed`), failed: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="settings-block" aria-label={t(`${S}code_title`)}>
      <h3 className="settings-block__title">{t(`${S}code_title`)}</h3>
      <p>{t(codeSet ? `${S}code_is_set` : `${S}code_not_set`)}</p>
      {codeSet ? null : <p className="settings-row__hint">{t(`${S}code_without`)}</p>}
      <div className="settings-row" data-settings-field="">
        <label className="settings-row__label" htmlFor="kiosk-code">{t(codeSet ? `${S}code_new_label` : `${S}code_label`)}</label>
        <div className="settings-row__control">
          <input id="kiosk-code" type="password" inputMode="numeric" autoComplete="off" value={code} onChange={(e) => setCode(codeDigits(e.target.value))} />
        </div>
        <p className="settings-row__hint">{t(`${S}code_hint`)}</p>
      </div>
      <div className="settings-row" data-settings-field="">
        <label className="settings-row__label" htmlFor="kiosk-code-again">{t(`${S}code_again_label`)}</label>
        <div className="settings-row__control">
          <input id="kiosk-code-again" type="password" inputMode="numeric" autoComplete="off" value={again} onChange={(e) => setAgain(codeDigits(e.target.value))} />
        </div>
      </div>
      {check.problem ? <p className="settings-error">{t(check.problem === 'length' ? `${S}code_length` : `${S}code_mismatch`)}</p> : null}
      <div className="settings-actions">
        <button type="button" className="till-button till-button--primary" disabled={!check.ok || busy} onClick={() => void send(code)}>
          {t(busy ? 'common.saving' : `${S}code_save`)}
        </button>
        {codeSet ? <ConfirmButton disabled={busy} confirmLabel={t(`${S}code_remove_confirm`)} onConfirm={() => void send(null)}>{t(`${S}code_remove`)}</ConfirmButton> : null}
      </div>
      {said ? <p role={said.failed ? 'alert' : 'status'} className={said.failed ? 'settings-error' : undefined}>{said.text}</p> : null}
    </section>
  );
}
