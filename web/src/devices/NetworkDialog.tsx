// The venue network's dialog (multi-device, the announcement, the port) and the question asked
// before multi-device is switched off with devices paired.
import { useState } from 'react';

import type { LanStatus } from '../generated/records';
import { useT } from '../i18n/react';
import { TillDialog } from '../ui/Dialog';
import { portProblem } from './port';

type Change = Partial<Pick<LanStatus, 'enabled' | 'advertise' | 'port'>>;

function Switch({ label, checked, disabled, onChange, hint }: { label: string; checked: boolean; disabled: boolean; onChange: (on: boolean) => void; hint: string }) {
  return (
    <label className="devices-switch">
      <input type="checkbox" role="switch" aria-label={label} checked={checked} disabled={disabled} aria-checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
      <span className="devices-muted">{hint}</span>
    </label>
  );
}

export function NetworkDialog({ lan, busy, onChange, onClose }: { lan: LanStatus; busy: boolean; onChange: (change: Change) => void; onClose: () => void }) {
  const { t } = useT();
  const [port, setPort] = useState(String(lan.port));
  const [seenPort, setSeenPort] = useState(lan.port);
  // Every answer of the network settings resets the field to the port now in force.
  if (seenPort !== lan.port) {
    setSeenPort(lan.port);
    setPort(String(lan.port));
  }
  const changed = port.trim() !== String(lan.port);
  const problem = changed ? portProblem(port) : null;
  return (
    <TillDialog title={t('corvanto.devices.network_title')} onClose={onClose} footer={<button type="button" className="button-outline" onClick={onClose}>{t('common.close')}</button>}>
      <p>{t('corvanto.devices.network_description')}</p>
      <Switch label={t('corvanto.devices.multi_device_label')} checked={lan.enabled} disabled={busy} onChange={(on) => onChange({ enabled: on })} hint={t('corvanto.devices.multi_device_on')} />
      <Switch
        label={t('corvanto.devices.advertise_label')}
        checked={lan.advertise}
        disabled={busy}
        onChange={(on) => onChange({ advertise: on })}
        hint={lan.advertise ? t('corvanto.devices.advertise_hint_on') : t('corvanto.devices.advertise_hint_off')}
      />
      <label className="devices-field">
        {t('corvanto.devices.port_label')}
        <input type="text" inputMode="numeric" value={port} onChange={(e) => setPort(e.target.value)} aria-invalid={problem !== null} />
      </label>
      {problem ? <p className="devices-error" role="alert">{t('corvanto.devices.port_invalid')}</p> : <p className="devices-muted">{t('corvanto.devices.port_hint')}</p>}
      {changed && problem === null ? <p className="devices-warn">{t('corvanto.devices.port_change_warning')}</p> : null}
      {changed ? (
        <button type="button" className="button-primary" disabled={busy || problem !== null} onClick={() => onChange({ port: Number(port.trim()) })}>
          {t('corvanto.devices.port_apply')}
        </button>
      ) : null}
    </TillDialog>
  );
}

export function OffDialog({ count, busy, onConfirm, onClose }: { count: number; busy: boolean; onConfirm: () => void; onClose: () => void }) {
  const { t } = useT();
  return (
    <TillDialog
      title={t('corvanto.devices.off_dialog_title')}
      onClose={onClose}
      cancel
      footer={
        <button type="button" className="button-danger" disabled={busy} onClick={onConfirm}>{busy ? t('common.working') : t('corvanto.devices.off_dialog_confirm')}</button>
      }
    >
      <p>{t('corvanto.devices.off_dialog_devices', { count })}</p>
      <p>{t('corvanto.devices.off_dialog_kept')}</p>
    </TillDialog>
  );
}
