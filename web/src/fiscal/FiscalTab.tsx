// "Fiscal": how the venue's sales are registered with the tax authority. The path choice saves
// at once (turning off a path that was on when the page opened asks first); the driven device's
// connection, its owner and the check that asks it for its state save with the page.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { commands, type CommandError, type Envelope } from '../generated/bindings';
import type { DeviceView, SerialPortInfo } from '../generated/records';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSetting, readSettingOrNull, readSettings } from '../platform/client';
import { member } from '../platform/guards';
import { writeSetting, type SettingValue } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { product } from '../skin/product';
import { staffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { FISCAL_PLUG, heldSecrets, SECRET_FIELDS, type PlugStatus } from './plug';
import { serialFiscalPort, type FiscalPort } from './port';
import { buildDriver, countryDevices, fiscalPathOf, readCountry, type FiscalDeviceSetting } from './service';
import { choosablePaths, deviceEntry, missingFields, pendingPaths, problemText, turnOffAsks } from './fiscal-tab';
import { Choice, FieldRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';
import { B2B_TABS } from '../b2b';
import { isolateLtr, translate } from '../i18n/i18n';

type Loaded = { path: string; country: string | null; device: FiscalDeviceSetting; self: { isMaster: boolean; deviceId: string | null }; secretsSet: string[] };

async function loadTab(): Promise<Loaded> {
  const [fiscal, country, profile, secretsSet] = await Promise.all([
    readSettings(['fiscal.path', 'fiscal.device']), readSettingOrNull('venue.country'),
    commands.getDeviceProfile().catch(() => null), heldSecrets(),
  ]);
  const stored = fiscal['fiscal.device'] ?? null;
  return {
    path: fiscalPathOf(fiscal['fiscal.path']),
    country: readCountry(country),
    device: stored ?? { driverId: '', ownerDeviceId: 'master', settings: {} },
    self: { isMaster: profile?.role === 'master', deviceId: profile?.deviceId ?? null },
    secretsSet,
  };
}

function signedIn(): string {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate('corvanto.sign_in_to_change.fiscal'));
  return staff.id;
}

async function write<K extends 'fiscal.path' | 'fiscal.device'>(key: K, value: SettingValue<K>): Promise<void> {
  await writeSetting(signedIn(), key, value);
}

function commandErrorText(error: CommandError, fallback: string): string {
  const message = typeof error === 'string' ? error : member(member(error, 'rejection'), 'message') ?? member(error, 'message');
  return typeof message === 'string' && message !== '' ? message : fallback;
}

/** Hands typed secret fields to the back end, which keeps them; the page keeps none. */
async function storeSecrets(typed: Readonly<Record<string, string>>): Promise<void> {
  for (const [field, value] of Object.entries(typed)) {
    const key = SECRET_FIELDS[field];
    if (!key || value === '') continue;
    const answer = await commands.setSecret({ key, value, actorStaffId: signedIn() });
    if (answer.status === 'error') throw new Error(commandErrorText(answer.error, translate('corvanto.fiscal_tab.password_not_saved')));
  }
}

const failureText = (failure: unknown, fallback: string) => (failure instanceof Error && failure.message ? failure.message : fallback);

/** Whether payments were taken today or the drawer is open: turning off now changes tonight's close. */
async function midService(): Promise<boolean> {
  const [register, date] = await Promise.all([commands.getRegister().catch(() => null), commands.getBusinessDate().catch(() => null)]);
  if (register?.status === 'ok' && register.data && register.data.closedAt === null) return true;
  if (date?.status !== 'ok') return false;
  const mix = await commands.reportPaymentMix({ from: date.data, to: date.data }).catch(() => null);
  return mix?.status === 'ok' && mix.data.some((row) => row.amountMinor !== 0);
}

function TurnOffDialog({ midService: busy, onKeep, onTurnOff }: { midService: boolean; onKeep: () => void; onTurnOff: () => void }) {
  const { t } = useT();
  return (
    <TillDialog title={t('corvanto.fiscal_tab.off_title')} onClose={onKeep} footer={
      <>
        <button type="button" className="till-button till-button--outline" onClick={onKeep}>{t('corvanto.fiscal_tab.keep_on')}</button>
        <button type="button" className="till-button till-button--primary" onClick={onTurnOff}>{t('corvanto.fiscal_tab.turn_off')}</button>
      </>
    }>
      <p>{t('corvanto.fiscal_tab.off_stops')}</p>
      <ul>
        <li>{t('corvanto.fiscal_tab.off_receipts')}</li>
        <li>{t('corvanto.fiscal_tab.off_z')}</li>
        <li>{t('corvanto.fiscal_tab.off_split')}</li>
      </ul>
      <p>{t('corvanto.fiscal_tab.off_past')}</p>
      {busy ? <p className="settings-warning" role="alert">{t('corvanto.fiscal_tab.mid_service')}</p> : null}
    </TillDialog>
  );
}

function PortChoice({ id, value, onChange }: { id: string; value: string; onChange: (path: string) => void }) {
  const { t } = useT();
  const [ports, setPorts] = useState<SerialPortInfo[] | null>(null);
  const scan = () => void commands.listSerialPorts().then((r: Envelope<SerialPortInfo[]>) => setPorts(r.status === 'ok' ? r.data : []), () => setPorts([]));
  useEffect(scan, []);
  const paths = (ports ?? []).map((p) => p.stablePath ?? p.path);
  const absent = value !== '' && ports !== null && !paths.includes(value) && !(ports ?? []).some((p) => p.path === value);
  return (
    <>
      <select id={id} className="settings-select" value={value} onChange={(event) => onChange(event.target.value)}>
        <option value="">{t('corvanto.fiscal_tab.port_none')}</option>
        {absent ? <option value={value}>{t('corvanto.fiscal_tab.port_absent', { value })}</option> : null}
        {paths.map((path) => <option key={path} value={path}>{path}</option>)}
      </select>
      <p className="settings-row__hint">
        {ports === null ? null : ports.length === 0 ? t('corvanto.fiscal_tab.ports_none') : t('corvanto.fiscal_tab.ports_found', { count: ports.length })}
      </p>
      <button type="button" className="button-outline" onClick={scan}>{t('corvanto.fiscal_tab.scan_again')}</button>
    </>
  );
}

function standing(device: DeviceView | undefined, owner: string, self: Loaded['self']): string {
  if ((owner === 'master' && self.isMaster) || owner === self.deviceId) return 'this_device';
  if (owner === 'master') return 'connected';
  if (!device) return 'unpaired';
  if (!device.active) return 'revoked';
  return device.lastSeenAt === null ? 'never' : 'connected';
}

function StatusReport({ status }: { status: PlugStatus }) {
  const { t } = useT();
  if (!status.reachable) {
    return (
      <div className="settings-block" role="status">
        <p className="settings-block__title">{t('corvanto.fiscal_tab.no_answer')}</p>
        <p className="settings-row__hint">{t('corvanto.fiscal_tab.no_answer_advice')}</p>
      </div>
    );
  }
  const problems = [...(status.problems ?? [])].sort((a, b) => Number(b.blocking) - Number(a.blocking));
  return (
    <div className="settings-block" role="status">
      <p className="settings-block__title">{t('corvanto.fiscal_tab.answered')}</p>
      {status.fiscalized === false ? <p className="settings-warning">{t('corvanto.fiscal_tab.not_registered')}</p> : null}
      {status.identity ? (
        <p>{t('corvanto.fiscal_tab.identity', { serial: isolateLtr(status.identity.serial ?? '—'), firmware: status.identity.firmware || '—', market: status.identity.market })}</p>
      ) : null}
      {problems.length === 0 ? <p>{t('corvanto.fiscal_tab.no_problems')}</p> : (
        <ul>
          {problems.map((p) => (
            <li key={p.code}>
              <span className="settings-badge">{t(p.blocking ? 'corvanto.fiscal_tab.stops_sales' : 'corvanto.fiscal_tab.watch')}</span>{' '}
              {problemText(p.code, (key) => t(key))}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

type DeviceProps = {
  loaded: Loaded; path: string; device: FiscalDeviceSetting; onChange: (d: FiscalDeviceSetting) => void;
  /** Secret fields as typed on this visit: sent to the back end on save, never stored by the page. */
  typed: Record<string, string>; onType: (typed: Record<string, string>) => void;
};

function DeviceSection({ loaded, path, device, onChange, typed, onType }: DeviceProps) {
  const { t } = useT();
  const [devices, setDevices] = useState<DeviceView[]>([]);
  const [asking, setAsking] = useState(false);
  const [status, setStatus] = useState<PlugStatus | null>(null);
  useEffect(() => {
    void commands.listDevices().then((r) => r.status === 'ok' && setDevices(r.data), () => undefined);
  }, []);
  const manifest = countryDevices(loaded.country).find((d) => d.id === path) ?? FISCAL_PLUG;
  const value = (key: string) => device.settings[key] ?? '';
  const set = (key: string, text: string) => onChange({ ...device, settings: { ...device.settings, [key]: text } });
  const secretsSet = [...loaded.secretsSet, ...Object.keys(typed).filter((k) => typed[k] !== '')];
  const missing = missingFields(manifest, device.settings, secretsSet);
  const owner = device.ownerDeviceId;
  const ownerDevice = devices.find((d) => d.id === owner);
  const here = standing(ownerDevice, owner, loaded.self) === 'this_device';
  const ownerName = owner === 'master' ? t('corvanto.fiscal_tab.owner_master') : ownerDevice?.name ?? owner;
  const blocked = missing.length > 0
    ? t('corvanto.fiscal_tab.fill_first', { fields: missing.join(', ') })
    : !here ? t('corvanto.fiscal_tab.cable_elsewhere', { device: ownerName }) : null;

  const ask = async () => {
    setAsking(true);
    setStatus(null);
    const opened: { port: FiscalPort | null } = { port: null };
    try {
      const plug = buildDriver({ path, country: loaded.country, device: { ...device, driverId: path }, secretsSet }, (portPath, baud) => (opened.port = serialFiscalPort(portPath, baud)));
      setStatus(plug ? await plug.status() : { reachable: false, paperOk: false, fiscalMemoryOk: false });
    } catch {
      setStatus({ reachable: false, paperOk: false, fiscalMemoryOk: false });
    } finally {
      await opened.port?.close().catch(() => undefined);
      setAsking(false);
    }
  };

  const fields = [...manifest.connection].sort((a, b) => Number(b.key === manifest.transport.pathField || b.key === manifest.transport.baudField) - Number(a.key === manifest.transport.pathField || a.key === manifest.transport.baudField));
  return (
    <div className="settings-block">
      <p className="settings-block__title">{manifest.label}</p>
      <p className="settings-block__intro">{manifest.summary}</p>
      {fields.map((field) => (
        <FieldRow key={field.key} label={field.label} hint={field.kind === 'secret' ? t(loaded.secretsSet.includes(field.key) ? 'corvanto.fiscal_tab.secret_kept' : 'corvanto.fiscal_tab.secret_unset') : undefined}>
          {(id) =>
            field.kind === 'serial-port' ? <PortChoice id={id} value={value(field.key)} onChange={(text) => set(field.key, text)} />
            : field.kind === 'select' ? (
              <Choice<string> id={id} value={value(field.key) || field.default} options={field.choices.map((c) => ({ value: c, label: c }))} onChange={(text) => set(field.key, text)} />
            ) : field.kind === 'secret' ? (
              <input id={id} type="password" autoComplete="off" value={typed[field.key] ?? ''} onChange={(event) => onType({ ...typed, [field.key]: event.target.value })} />
            ) : (
              <input id={id} type="number" min={field.min} max={field.max} placeholder={field.default} value={value(field.key)} onChange={(event) => set(field.key, event.target.value)} />
            )}
        </FieldRow>
      ))}
      <FieldRow label={t('corvanto.fiscal_tab.plugged_into')} hint={t(`corvanto.fiscal_tab.standing_${standing(ownerDevice, owner, loaded.self)}`)}>
        {(id) => (
          <Choice<string> id={id} value={owner} options={[
            { value: 'master', label: t('corvanto.fiscal_tab.owner_master') },
            ...devices.map((d) => ({ value: d.id, label: d.name })),
            ...(owner !== 'master' && !ownerDevice ? [{ value: owner, label: owner }] : []),
          ]} onChange={(ownerDeviceId) => onChange({ ...device, ownerDeviceId })} />
        )}
      </FieldRow>
      <div className="settings-actions">
        <button type="button" className="button-outline" disabled={blocked !== null || asking} onClick={() => void ask()}>
          {asking ? t('corvanto.fiscal_tab.asking') : t('corvanto.fiscal_tab.ask')}
        </button>
        {blocked ? <p className="settings-row__hint">{blocked}</p> : <p className="settings-row__hint">{t('corvanto.fiscal_tab.ask_hint')}</p>}
      </div>
      {status ? <StatusReport status={status} /> : null}
      <p className="settings-block__title">{t('corvanto.fiscal_tab.limits')}</p>
      <ul>
        <li>{t('corvanto.fiscal_tab.limit_cash')}</li>
        <li>{t('corvanto.fiscal_tab.limit_refunds')}</li>
        <li>{t('corvanto.fiscal_tab.limit_z')}</li>
      </ul>
    </div>
  );
}

// The regime's summary in the authority's own language, shown beside the window's.
const GEORGIAN_SUMMARY = 'ნაღდი ანგარიშსწორებით გაყიდვები რეგისტრირდება სერტიფიცირებულ საკონტროლო-სალარო აპარატზე, რომელიც ბეჭდავს ოფიციალურ ჩეკს და აცნობებს შემოსავლების სამსახურს. ბარათით გაყიდვები შეიძლება დარეგისტრირდეს ბანკის ინტეგრირებული ტერმინალით.';

/** The tax authority's lock-up: an emblem of this build's own (a receipt under a seal) and its name in Georgian and English. */
function AuthorityMark({ label }: { label: string }) {
  return (
    <svg role="img" aria-label={label} viewBox="0 0 320 64" width={320} height={64} className="fiscal-regime__mark">
      <circle cx="32" cy="32" r="28" fill="#8c1d2b" />
      <path d="M21 16h22v32l-3.7-2.5-3.6 2.5-3.7-2.5-3.6 2.5-3.7-2.5-3.7 2.5z" fill="#fff" />
      <path d="M25 24h14M25 30h14M25 36h9" stroke="#8c1d2b" strokeWidth="2.5" strokeLinecap="round" />
      <text x="72" y="28" fontSize="17" fontWeight="700" fill="currentColor" lang="ka">შემოსავლების სამსახური</text>
      <text x="72" y="50" fontSize="14" fill="currentColor">Revenue Service · Georgia</text>
    </svg>
  );
}

/** Where tax invoices and waybills are set: the Revenue Service page, when this build has it. */
function RevenueServicePointer() {
  const { t } = useT();
  const navigate = useNavigate();
  if (!('b2b' in B2B_TABS)) return <p className="settings-row__hint">{t('corvanto.fiscal_tab.rs_not_in_build')}</p>;
  return (
    <div className="settings-actions">
      <p className="settings-row__hint">{t('corvanto.fiscal_tab.rs_pointer')}</p>
      <button type="button" className="button-outline" onClick={() => navigate('/settings', { state: { tab: 'b2b' } })}>{t('corvanto.fiscal_tab.rs_open')}</button>
    </div>
  );
}

/** `readOnly`: the settings frame opened the tab for someone who may look but not change the fiscal path. */
export function FiscalTab({ readOnly }: { readOnly: boolean }) {
  const { t, language } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [path, setPath] = useState('none');
  const [device, setDevice] = useState<FiscalDeviceSetting | null>(null);
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [asking, setAsking] = useState<{ next: string; midService: boolean } | null>(null);
  // Remounts the choice when a switch is kept, so it shows the path still saved.
  const [kept, setKept] = useState(0);
  const read = useLoaderInto(loadTab, 'fiscal settings', (l) => {
    setLoaded((before) => before ?? l);
    setPath(l.path);
    setDevice(l.device);
  });
  const savedDevice = loaded?.device;
  useSettingsSection('fiscal', {
    isDirty: !!device && !!savedDevice && countryDevices(loaded?.country ?? null).some((d) => d.id === path)
      && (JSON.stringify(deviceEntry(path, device)) !== JSON.stringify(deviceEntry(path, savedDevice)) || Object.values(typed).some((v) => v !== '')),
    problems: [],
    submit: async () => {
      if (!device || !loaded) return;
      await storeSecrets(typed);
      await write('fiscal.device', deviceEntry(path, device));
      const stored = Object.keys(typed).filter((k) => typed[k] !== '');
      setTyped({});
      setLoaded({ ...loaded, device: { ...device, driverId: path }, secretsSet: [...new Set([...loaded.secretsSet, ...stored])] });
    },
    reset: () => {
      setTyped({});
      if (savedDevice) setDevice(savedDevice);
    },
  }, { label: t('corvanto.fiscal_tab.title') });

  if (read.status === 'failed' && loaded === null) return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!loaded || !device) return null;
  const country = loaded.country;
  const devices = countryDevices(country);

  const save = (next: string) => {
    setPath(next);
    write('fiscal.path', next).then(
      () => showToast({ tone: 'success', title: t(next === 'none' ? 'corvanto.fiscal_tab.saved_off' : 'corvanto.fiscal_tab.saved') }),
      (failure: unknown) => {
        showToast({ tone: 'error', title: failureText(failure, t('corvanto.fiscal_tab.save_failed')) });
        void readSetting('fiscal.path').then((read) => setPath(fiscalPathOf(read)), () => undefined);
      },
    );
  };
  const choose = (next: string) => {
    if (next === path) return;
    if (!turnOffAsks(loaded.path, path, next)) return save(next);
    void midService().then((busy) => setAsking({ next, midService: busy }), () => setAsking({ next, midService: false }));
  };

  if (!country) {
    return (
      <div className="settings-stack">
        <div className="settings-block">
          <p className="settings-block__title">{t('corvanto.fiscal_tab.no_country')}</p>
          <p className="settings-block__intro">{t('corvanto.fiscal_tab.no_country_hint')}</p>
        </div>
      </div>
    );
  }
  const options = choosablePaths(country).map((id) => ({ value: id, label: id === 'none' ? t('corvanto.fiscal_tab.path_none', { product: product.shortName }) : id === 'manual' ? t('corvanto.fiscal_tab.path_manual') : devices.find((d) => d.id === id)?.label ?? id }));
  const shownPath = options.some((o) => o.value === path) ? path : null;
  const explain = path === 'none' ? t('corvanto.fiscal_tab.path_none_hint') : path === 'manual' ? t('corvanto.fiscal_tab.path_manual_hint')
    : devices.find((d) => d.id === path)?.summary ?? t('corvanto.fiscal_tab.path_unknown');
  return (
    <fieldset className="settings-stack settings-readonly" disabled={readOnly}>
      {devices.length === 0 ? (
        <div className="settings-block">
          <p className="settings-block__title">{t('corvanto.fiscal_tab.unsupported', { country })}</p>
          <p className="settings-block__intro">{t('corvanto.fiscal_tab.unsupported_hint')}</p>
        </div>
      ) : (
        <div className="settings-block fiscal-regime">
          <AuthorityMark label={t('corvanto.fiscal_tab.authority_mark')} />
          <p className="settings-block__title">{t('corvanto.fiscal_tab.regime_ge')}</p>
          <p className="settings-block__intro">{t('corvanto.fiscal_tab.regime_ge_summary')}</p>
          {language === 'ka' ? null : <p className="settings-block__intro" lang="ka">{GEORGIAN_SUMMARY}</p>}
          <p className="settings-row__hint">{t('corvanto.fiscal_tab.not_certified', { product: product.shortName })}</p>
          <RevenueServicePointer />
        </div>
      )}
      <FieldRow label={t('corvanto.fiscal_tab.how')} hint={explain}>
        {(id) => (
          <select key={kept} id={id} className="settings-select" value={shownPath ?? path} onChange={(event) => choose(event.target.value)}>
            {shownPath === null ? <option value={path}>{path}</option> : null}
            {options.map((o) => <option key={o.value} value={o.value}>{o.label}</option>)}
          </select>
        )}
      </FieldRow>
      {shownPath === null ? <p className="settings-warning">{t('corvanto.fiscal_tab.path_unknown_pending')}</p> : null}
      {pendingPaths(country).length > 0 ? (
        <div className="settings-block">
          <p className="settings-row__hint">{t('corvanto.fiscal_tab.not_yet')}</p>
          <ul>
            {pendingPaths(country).map((id) => <li key={id}>{t(`corvanto.fiscal_tab.pending_${id}`)} — {t(`corvanto.fiscal_tab.pending_${id}_reason`)}</li>)}
          </ul>
        </div>
      ) : null}
      {path !== 'none' ? <p className="settings-warning">{t('corvanto.fiscal_tab.no_split')}</p> : null}
      {devices.some((d) => d.id === path) ? <DeviceSection loaded={loaded} path={path} device={device} onChange={setDevice} typed={typed} onType={setTyped} /> : null}
      {asking ? (
        <TurnOffDialog midService={asking.midService} onKeep={() => {
          setAsking(null);
          setKept((n) => n + 1);
        }} onTurnOff={() => {
          const next = asking.next;
          setAsking(null);
          save(next);
        }} />
      ) : null}
    </fieldset>
  );
}
