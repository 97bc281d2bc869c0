// A paired device's settings: what it is for, which payment options it may take, who uses it,
// and how it may leave the venue. The pair dialog shows the same sections once a device joins.
import { useEffect, useId, useState } from 'react';

import { commands } from '../generated/bindings';
import type { DeviceView } from '../generated/records';
import { useT } from '../i18n/react';
import { readSetting, readSettingOrNull } from '../platform/client';
import { TillDialog } from '../ui/Dialog';
import { toasted, type Method } from './device-reads';
import {
  cashFiscalisedElsewhere, JOB_ORDER, paymentsChanged, paymentsOf, policyChanged, policyOf, saveBlocked, STOCK_JOBS, workingCopy,
  type Job, type Leave, type PayChoice, type WorkingCopy,
} from './device-settings';

type T = (key: string, values?: Record<string, unknown>) => string;
const D = 'corvanto.devices.';
const JOB_LABELS: Record<Job, string> = {
  orders: 'corvanto.phone.card_orders', price: 'corvanto.phone.price_check', count: 'corvanto.phone.stock_count',
  receive: 'corvanto.inventory.receive.title', labels: 'corvanto.phone.card_labels', intake: 'corvanto.phone.card_intake',
};
const LEAVES: readonly Leave[] = ['confirm', 'manager', 'master'];
type Tab = 'jobs' | 'payments' | 'use' | 'leave';
const TABS: readonly Tab[] = ['jobs', 'payments', 'use', 'leave'];
const TAB_KEYS: Record<Tab, string> = { jobs: 'jobs_heading', payments: 'payments', use: 'use_heading', leave: 'leave_heading' };

/** Whether the inventory module is on and who may change stock: read only once a stock job is ticked. */
function useStockReach(wanted: boolean) {
  const [reach, setReach] = useState<{ on: boolean; names: string[] } | null>(null);
  useEffect(() => {
    if (!wanted || reach !== null) return;
    let live = true;
    void Promise.all([readSettingOrNull('inventory.enabled'), commands.getStaffHolding({ permission: 'inventory.write', exceptStaffId: null })]).then(
      ([on, staff]) => live && setReach({ on: on === true, names: staff.status === 'ok' ? staff.data.map((s) => s.name) : [] }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [wanted, reach]);
  return reach;
}

function stockNote(t: T, copy: WorkingCopy, reach: { on: boolean; names: string[] } | null): string | null {
  const stock = copy.jobs.filter((job) => STOCK_JOBS.includes(job));
  if (stock.length === 0 || reach === null) return null;
  const jobs = stock.map((job) => t(JOB_LABELS[job])).join(', ');
  if (!reach.on) return t(`${D}jobs_inventory_off`, { jobs });
  if (reach.names.length === 0) return t(`${D}jobs_stock_nobody`, { jobs });
  if (reach.names.length > 4) return t(`${D}jobs_stock_who_more`, { jobs, names: reach.names.slice(0, 4).join(', '), more: reach.names.length - 4 });
  return t(`${D}jobs_stock_who`, { jobs, names: reach.names.join(', ') });
}

type Sections = { device: DeviceView; copy: WorkingCopy; change: (next: WorkingCopy) => void; methods: readonly Method[]; fiscalOn: boolean };

function Choice<V extends string>({ name, value, current, label, hint, onPick }: { name: string; value: V; current: V; label: string; hint?: string; onPick: (v: V) => void }) {
  const hintId = useId();
  return (
    <div className="devices-choice-block">
      <label className="devices-choice">
        <input type="radio" name={name} value={value} checked={current === value} aria-describedby={hint ? hintId : undefined} onChange={() => onPick(value)} />
        <span>{label}</span>
      </label>
      {hint ? <p id={hintId} className="devices-muted devices-choice__hint">{hint}</p> : null}
    </div>
  );
}

function JobsSection({ copy, change }: Sections) {
  const { t } = useT();
  const reach = useStockReach(copy.jobs.some((job) => STOCK_JOBS.includes(job)));
  const note = stockNote(t, copy, reach);
  const toggle = (job: Job, on: boolean) => change({ ...copy, jobs: JOB_ORDER.filter((j) => (j === job ? on : copy.jobs.includes(j))) });
  return (
    <fieldset className="devices-settings__section">
      <legend>{t(`${D}jobs_heading`)}</legend>
      {JOB_ORDER.map((job) => (
        <label key={job} className="devices-choice">
          <input type="checkbox" checked={copy.jobs.includes(job)} onChange={(e) => toggle(job, e.target.checked)} />
          <span>{t(JOB_LABELS[job])}</span>
        </label>
      ))}
      {copy.jobs.length === 0 ? <p className="devices-warn" role="alert">{t(`${D}jobs_at_least_one`)}</p> : <p className="devices-muted">{t(`${D}jobs_hint`)}</p>}
      {note ? <p className="devices-note">{note}</p> : null}
    </fieldset>
  );
}

function PaymentsSection({ device, copy, change, methods, fiscalOn }: Sections) {
  const { t } = useT();
  const pick = (pay: PayChoice) => change({ ...copy, pay });
  const name = `pay-${device.id}`;
  return (
    <fieldset className="devices-settings__section">
      <legend>{t(`${D}payments`)}</legend>
      <p className="devices-muted">{t(`${D}payments_lead`)}</p>
      <Choice name={name} value="every" current={copy.pay} label={t(`${D}payments_every`)} onPick={pick} />
      <Choice name={name} value="only" current={copy.pay} label={t(`${D}payments_only`)} onPick={pick} />
      {copy.pay === 'only' ? (
        <div className="devices-settings__nested">
          {methods.filter((m) => m.enabled).map((m) => (
            <label key={m.id} className="devices-choice">
              <input
                type="checkbox"
                checked={copy.ticked.includes(m.id)}
                onChange={(e) => change({ ...copy, ticked: e.target.checked ? [...copy.ticked, m.id] : copy.ticked.filter((id) => id !== m.id) })}
              />
              <span>{m.label}</span>
            </label>
          ))}
          <p className="devices-muted">{t(`${D}payments_only_hint`)}</p>
        </div>
      ) : null}
      <Choice name={name} value="none" current={copy.pay} label={t(`${D}payments_none`)} onPick={pick} />
      {cashFiscalisedElsewhere(copy, methods, fiscalOn) ? <p className="devices-note">{t(`${D}payments_fiscal_cash`)}</p> : null}
    </fieldset>
  );
}

function UseSection({ device, copy, change }: Sections) {
  const { t } = useT();
  const name = `use-${device.id}`;
  const pick = (v: 'personal' | 'shared') => change({ ...copy, personal: v === 'personal' });
  const current = copy.personal ? 'personal' : 'shared';
  return (
    <fieldset className="devices-settings__section">
      <legend>{t(`${D}use_heading`)}</legend>
      <Choice name={name} value="personal" current={current} label={t(`${D}use_personal`)} hint={t(`${D}use_personal_hint`)} onPick={pick} />
      <Choice name={name} value="shared" current={current} label={t(`${D}use_shared`)} hint={t(`${D}use_shared_hint`)} onPick={pick} />
      {copy.personal ? (
        <div className="devices-settings__nested">
          <h4>{t(`${D}bio_heading`)}</h4>
          <label className="devices-choice">
            <input type="checkbox" checked={copy.biometrics} aria-describedby={`bio-${device.id}`} onChange={(e) => change({ ...copy, biometrics: e.target.checked })} />
            <span>{t(`${D}bio_label`)}</span>
          </label>
          <p id={`bio-${device.id}`} className="devices-muted devices-choice__hint">{t(`${D}bio_hint`)}</p>
        </div>
      ) : null}
    </fieldset>
  );
}

function LeaveSection({ device, copy, change }: Sections) {
  const { t } = useT();
  const name = `leave-${device.id}`;
  const pick = (leave: Leave) => change({ ...copy, leave });
  return (
    <fieldset className="devices-settings__section">
      <legend>{t(`${D}leave_heading`)}</legend>
      <p className="devices-muted">{t(`${D}leave_lead`)}</p>
      {LEAVES.map((leave) => <Choice key={leave} name={name} value={leave} current={copy.leave} label={t(`${D}leave_${leave}`)} onPick={pick} />)}
      {device.role !== 'terminal' && copy.leave === 'manager' ? <p className="devices-note">{t(`${D}leave_manager_no_staff`)}</p> : null}
    </fieldset>
  );
}

/** A terminal's four sections behind tabs; any other device's leave section alone. */
export function DeviceSettingsSections(props: Sections) {
  const { t } = useT();
  const [tab, setTab] = useState<Tab>('jobs');
  if (props.device.role !== 'terminal') return <LeaveSection {...props} />;
  const shown = { jobs: JobsSection, payments: PaymentsSection, use: UseSection, leave: LeaveSection }[tab];
  const Shown = shown;
  return (
    <div className="devices-settings">
      <div role="tablist" className="devices-settings__tabs" aria-label={t(`${D}settings_title`, { name: props.device.name })}>
        {TABS.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>{t(`${D}${TAB_KEYS[id]}`)}</button>
        ))}
      </div>
      <div role="tabpanel" aria-label={t(`${D}${TAB_KEYS[tab]}`)}>
        <Shown {...props} />
      </div>
    </div>
  );
}

/** Whether the fiscal device is set up: cash taken away from it is then fiscalised at the counter. */
export function useFiscalOn(): boolean {
  const [on, setOn] = useState(false);
  useEffect(() => {
    let live = true;
    // As the engine reads it: "none", a blank text or a name this build does not know is no device.
    void readSetting('fiscal.path').then((path) => live && setOn(path !== null), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  return on;
}

/**
 * Sends what changed: the policy first, then the payments, stopping at the first failure. Answers
 * whether everything that changed was saved (true when nothing had).
 */
export async function saveDeviceSettings(device: DeviceView, copy: WorkingCopy, methods: readonly Method[], actorStaffId: string): Promise<boolean> {
  const policy = policyOf(copy, device);
  if (policyChanged(policy, device.policy)) {
    const result = await toasted(commands.setDevicePolicy({ deviceId: device.id, policy, actorStaffId }));
    if (!result.ok) return false;
  }
  const payments = paymentsOf(copy, methods);
  if (paymentsChanged(payments, device.payments, device.role)) {
    const result = await toasted(commands.setDevicePayments({ deviceId: device.id, payments, actorStaffId }));
    if (!result.ok) return false;
  }
  return true;
}

export const settingsChanged = (device: DeviceView, copy: WorkingCopy, methods: readonly Method[]) =>
  policyChanged(policyOf(copy, device), device.policy) || paymentsChanged(paymentsOf(copy, methods), device.payments, device.role);

export function DeviceSettingsDialog({ device, methods, actorStaffId, onSaved, onFailed, onClose }: {
  device: DeviceView; methods: readonly Method[]; actorStaffId: string; onSaved: () => void; onFailed: () => void; onClose: () => void;
}) {
  const { t } = useT();
  const [copy, setCopy] = useState(() => workingCopy(device));
  const [saving, setSaving] = useState(false);
  const fiscalOn = useFiscalOn();
  const blocked = saveBlocked(copy, device.role);
  const save = async () => {
    if (blocked || saving) return;
    if (!settingsChanged(device, copy, methods)) return onClose();
    setSaving(true);
    const saved = await saveDeviceSettings(device, copy, methods, actorStaffId);
    setSaving(false);
    if (saved) onSaved();
    else onFailed();
  };
  return (
    <TillDialog
      title={t(`${D}settings_title`, { name: device.name })}
      wide
      onClose={onClose}
      cancel
      footer={
        <button type="button" className="button-primary" disabled={blocked || saving} onClick={() => void save()}>{saving ? t('common.working') : t('common.save')}</button>
      }
    >
      <DeviceSettingsSections device={device} copy={copy} change={setCopy} methods={methods} fiscalOn={fiscalOn} />
    </TillDialog>
  );
}
