// The settings tab "cameras": cameras on or off, the providers and the cameras the venue takes
// from them, their areas, who may look, and which device produces live video. Passwords and keys
// go straight to the back end's store on the master, which is the device that reaches the cameras;
// the tab only learns whether one is stored.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { RestreamerStatus } from '../generated/records';
import { useT } from '../i18n/react';
import { LoadFailedNotice } from '../notices';
import { showToast } from '../platform/toasts';
import { currentSkin } from '../skin/skin';
import { loadFloorPlanLenient } from '../tables/floor-plan';
import { ConfirmButton } from '../ui/ConfirmButton';
import { SwitchRow } from '../ui/settings-rows';
import { DRIVER_KINDS, driverFor, driverKind, splitCredentials, type ConnectResult, type ListedCamera } from './drivers';
import { cameraAreas, type LivePlan } from './rules';
import { buildLivePlan, clearRestreamerLogin, credentialIsSet, deviceFacts, missingFields, newProvider, readCameraSettingsStrict, restreamerLoginKept, sameFields, saveCameraSettings, setCredential, splitRestreamerLogin, withCameraAdded, withRestreamerLogin, type CameraProvider, type CameraSettings, type DeviceFacts } from './settings';
import './cameras.css';

const S = 'corvanto.cameras.';

type Card = { busy: boolean; status: ConnectResult | null; cameras: ListedCamera[] | null; stills: Record<string, string> };
const EMPTY_CARD: Card = { busy: false, status: null, cameras: null, stills: {} };

export function CamerasTab() {
  const { t } = useT();
  const [settings, setSettings] = useState<CameraSettings | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [secrets, setSecrets] = useState<Record<string, boolean>>({});
  const [cards, setCards] = useState<Record<string, Card>>({});
  const [device, setDevice] = useState<DeviceFacts | null>(null);
  const [floor, setFloor] = useState(false);
  const [first, setFirst] = useState<FirstReads | null>(null);
  const connectedOnce = useRef(false);

  const load = useCallback(async () => {
    setFailure(null);
    try {
      const [read, facts, plan, offered, devices] = await Promise.all([readCameraSettingsStrict(), deviceFacts(), loadFloorPlanLenient().catch(() => null), offeredRoles(), listedDevices()]);
      // Everything the tab shows at first is read before it is drawn, so nothing grows under a
      // finger once it is; only a provider's cameras come later, and they grow below its card.
      const [stored, status, livePlan, loginKept] = await Promise.all([
        Promise.all(read.providers.map((p) => credentialIsSet(p.id))),
        restreamerStatus(read.restreamerUrl ?? ''),
        buildLivePlan(read, facts).catch(() => null),
        restreamerLoginKept(),
      ]);
      setSecrets(Object.fromEntries(read.providers.map((p, i) => [p.id, stored[i] ?? false])));
      setDevice(facts);
      setFirst({ offered, devices, status, plan: livePlan, loginKept });
      setFloor(plan !== null && plan.enabled && plan.tableService);
      setSettings(read);
    } catch (error) {
      console.error('camera settings', error);
      setFailure(error instanceof Error ? error.message : String(error));
    }
  }, []);
  useEffect(() => void load(), [load]);

  const card = (id: string) => cards[id] ?? EMPTY_CARD;
  const setCard = (id: string, change: Partial<Card> | ((c: Card) => Partial<Card>)) =>
    setCards((all) => {
      const old = all[id] ?? EMPTY_CARD;
      return { ...all, [id]: { ...old, ...(typeof change === 'function' ? change(old) : change) } };
    });

  /** Stores a patch; on failure a toast, and (unless typing) the stored values back for the patch's fields. */
  const save = async (patch: Partial<CameraSettings>, keepLocal = false) => {
    setSettings((s) => (s ? { ...s, ...patch } : s));
    try {
      await saveCameraSettings(patch);
    } catch (error) {
      showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t(`${S}settings_save_failed`) });
      if (keepLocal) return;
      const stored = await readCameraSettingsStrict().catch(() => null);
      if (stored) setSettings((s) => (s ? { ...s, ...sameFields(stored, patch) } : s));
    }
  };

  /** Saves the address as typed; the back end keeps any login in it apart, so the tab holds the address without it. Answers whether a login is kept now. */
  const saveRestreamer = async (typed: string | null): Promise<boolean> => {
    await save({ restreamerUrl: typed }, true);
    const plain = typed === null ? null : splitRestreamerLogin(typed).address || null;
    setSettings((s) => (s ? { ...s, restreamerUrl: plain } : s));
    return restreamerLoginKept();
  };

  const listCameras = async (provider: CameraProvider) => {
    setCard(provider.id, { busy: true });
    try {
      const driver = await driverFor(provider, t, secrets[provider.id] ?? false);
      const cameras = driver ? await driver.listCameras() : [];
      setCard(provider.id, { busy: false, cameras });
      for (const camera of cameras) {
        const still = await driver?.snapshot(camera.id, 320).catch(() => null);
        if (still) setCard(provider.id, (c) => ({ stills: { ...c.stills, [camera.id]: still.dataUri } }));
      }
    } catch (error) {
      setCard(provider.id, { busy: false, status: { ok: false, message: error instanceof Error && error.message ? error.message : t(`${S}settings_list_failed`) } });
    }
  };

  const connect = async (provider: CameraProvider, loud: boolean, hasSecret = secrets[provider.id] ?? false) => {
    setCard(provider.id, loud ? { busy: true, status: null } : { busy: true });
    const driver = await driverFor(provider, t, hasSecret);
    if (!driver) return setCard(provider.id, { busy: false, status: { ok: false, message: t(`${S}settings_no_provider`, { type: provider.type }) } });
    try {
      const result = await driver.connect();
      setCard(provider.id, { busy: false, ...(loud || !result.ok ? { status: result } : {}) });
      if (result.ok) await listCameras(provider);
    } catch (error) {
      setCard(provider.id, { busy: false, ...(loud ? { status: { ok: false, message: error instanceof Error && error.message ? error.message : t(`${S}settings_connection_failed`) } } : {}) });
    }
  };

  // Once, after loading: every provider with a stored secret is connected quietly.
  useEffect(() => {
    if (!settings || connectedOnce.current) return;
    connectedOnce.current = true;
    for (const provider of settings.providers) if (secrets[provider.id]) void connect(provider, false, true);
  }, [settings]);

  if (failure !== null) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={failure} onRetry={load} />;
  if (!settings || !first) return <p>{t('common.loading')}</p>;
  const master = device?.role === 'master';

  if (!settings.enabled) {
    const setUp = settings.providers.length > 0 || settings.registry.length > 0;
    const points = floor ? ['floor_plan', 'this_table', 'one_screen', 'already_has'] : ['room', 'one_screen', 'already_has', 'house_rule'];
    return (
      <section className="settings-section cameras-tab">
        <h2>{t(setUp ? `${S}settings_title` : `${S}settings_offer_title`)}</h2>
        {setUp ? (
          <p>{t(floor ? `${S}settings_off_floor` : `${S}settings_off_plain`)}</p>
        ) : (
          <>
            <p>{t(floor ? `${S}settings_offer_floor` : `${S}settings_offer_plain`)}</p>
            <ul className="cameras-tab__points">
              {points.map((point) => (
                <li key={point}>
                  <strong>{t(`${S}settings_point_${point}`)}</strong> {t(`${S}settings_point_${point}_body`)}
                </li>
              ))}
            </ul>
            <p className="settings-row__hint">{t(`${S}settings_offer_foot`, { product: currentSkin().productName })}</p>
          </>
        )}
        <button type="button" className="till-button" onClick={() => void save({ enabled: true })}>
          {t(setUp ? `${S}settings_turn_back_on` : `${S}settings_turn_on`)}
        </button>
      </section>
    );
  }

  const areas = cameraAreas(settings.registry);
  const updateProvider = (id: string, change: Partial<CameraProvider>) => settings.providers.map((p) => (p.id === id ? { ...p, ...change } : p));
  return (
    <section className="settings-section cameras-tab">
      <SwitchRow label={t(`${S}settings_enable`)} checked hint={t(floor ? `${S}settings_off_cost_floor` : `${S}settings_off_cost_plain`)} onChange={(on) => void save({ enabled: on })} />
      <SwitchRow label={t(`${S}settings_wall`)} checked={settings.wall} hint={t(`${S}settings_wall_hint`)} onChange={(on) => void save({ wall: on })} />
      <SwitchRow label={t(`${S}settings_prefer_live`)} checked={settings.preferLive} hint={t(`${S}settings_prefer_live_hint`)} onChange={(on) => void save({ preferLive: on })} />
      <SwitchRow label={t(`${S}settings_overlay`)} checked={settings.overlay} hint={t(`${S}settings_overlay_hint`)} onChange={(on) => void save({ overlay: on })} />
      <WhoMayLook roles={settings.viewRoles} offered={first.offered} onChange={(viewRoles) => void save({ viewRoles })} />
      <HostPanel settings={settings} device={device} first={first} onHost={(hostDeviceId) => void save({ hostDeviceId })} onRestreamer={saveRestreamer} />
      <p className="settings-row__hint">{t(`${S}settings_areas_hint`)}</p>
      <datalist id="camera-area-suggestions">
        {areas.map((a) => (
          <option key={a} value={a} />
        ))}
      </datalist>
      {!master ? <p className="cameras-tab__note" role="note">{t(`${S}settings_master_only`)}</p> : null}
      {settings.providers.length === 0 ? <p>{t(`${S}settings_no_providers`)}</p> : null}
      {settings.providers.map((provider) => (
        <ProviderCard
          key={provider.id}
          provider={provider}
          master={master}
          secretStored={secrets[provider.id] ?? false}
          card={card(provider.id)}
          settings={settings}
          onChange={(change, typing) => void save({ providers: updateProvider(provider.id, change) }, typing)}
          onLocal={(change) => setSettings({ ...settings, providers: updateProvider(provider.id, change) })}
          onSecret={async (value) => {
            try {
              await setCredential(provider.id, value);
              setSecrets((s) => ({ ...s, [provider.id]: true }));
              showToast({ tone: 'success', title: t(`${S}settings_key_saved`) });
              return true;
            } catch (error) {
              showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t(`${S}settings_save_failed`) });
              return false;
            }
          }}
          onRemove={async () => {
            await save({ providers: settings.providers.filter((p) => p.id !== provider.id) });
            await setCredential(provider.id, null).catch(() => undefined);
          }}
          onTest={async (pendingSecret) => {
            let stored = secrets[provider.id] ?? false;
            if (pendingSecret) {
              await setCredential(provider.id, pendingSecret).then(() => {
                stored = true;
                setSecrets((s) => ({ ...s, [provider.id]: true }));
              }, () => undefined);
            }
            await save({ providers: settings.providers });
            await connect(provider, true, stored);
          }}
          onRescan={() => void listCameras(provider)}
          onAdd={(camera) => void save({ registry: withCameraAdded(settings.registry, provider.id, camera.id, camera.name) })}
          onRemoveCamera={(id) => void save({ registry: settings.registry.filter((e) => e.id !== id) })}
          onArea={(id, area) => void save({ registry: settings.registry.map((e) => (e.id === id ? { ...e, area } : e)) }, true)}
        />
      ))}
      <button type="button" className="till-button" onClick={() => void save({ providers: [...settings.providers, newProvider(DRIVER_KINDS[0]!.type)] })}>
        {t(`${S}settings_add_provider`)}
      </button>
    </section>
  );
}

type Offered = { role: string; label: string }[];
type FirstReads = { offered: Offered; devices: { id: string; name: string }[]; status: RestreamerStatus | null; plan: LivePlan | null; loginKept: boolean };

async function offeredRoles(): Promise<Offered> {
  try {
    const [staff, grants] = await Promise.all([commands.getStaff(), commands.getRoles()]);
    if (staff.status !== 'ok') return [];
    const labels = new Map(grants.status === 'ok' ? grants.data.map((g) => [g.role, g.label ?? g.role]) : []);
    const held = [...new Set(staff.data.filter((s) => s.active).map((s) => s.role))].sort();
    return held.map((role) => ({ role, label: labels.get(role) ?? role }));
  } catch {
    return [];
  }
}

async function listedDevices(): Promise<{ id: string; name: string }[]> {
  try {
    const answer = await commands.listDevices();
    return answer.status === 'ok' ? answer.data.map((d) => ({ id: d.id, name: d.name })) : [];
  } catch {
    return [];
  }
}

async function restreamerStatus(url: string): Promise<RestreamerStatus | null> {
  try {
    return await commands.cameraStreamStatus({ baseUrl: url.trim() || null });
  } catch {
    return null;
  }
}

function WhoMayLook({ roles, offered, onChange }: { roles: readonly string[]; offered: Offered; onChange: (roles: string[]) => void }) {
  const { t } = useT();
  return (
    <fieldset className="cameras-tab__who">
      <legend>{t(`${S}settings_who_title`)}</legend>
      <p className="settings-row__hint">{t(`${S}settings_who_hint`)}</p>
      {offered.map(({ role, label }) => (
        <label key={role} className="camera-chooser__row">
          <input type="checkbox" checked={roles.includes(role)} onChange={(e) => onChange(e.target.checked ? [...roles, role] : roles.filter((r) => r !== role))} />
          {label}
        </label>
      ))}
    </fieldset>
  );
}

function HostPanel(props: { settings: CameraSettings; device: DeviceFacts | null; first: FirstReads; onHost: (id: string | null) => void; onRestreamer: (url: string | null) => Promise<boolean> }) {
  const { settings, device, first, onHost, onRestreamer } = props;
  const { t } = useT();
  const devices = first.devices;
  const [address, setAddress] = useState(settings.restreamerUrl ?? '');
  const [status, setStatus] = useState<RestreamerStatus | null>(first.status);
  const [checking, setChecking] = useState(false);
  const [plan, setPlan] = useState<LivePlan | null>(first.plan);
  const [loginKept, setLoginKept] = useState(first.loginKept);
  const saveAddress = async (typed: string | null) => {
    // The field never goes on showing a password typed into it.
    if (typed !== null) setAddress(splitRestreamerLogin(typed).address);
    setLoginKept(await onRestreamer(typed));
  };
  const check = useCallback(async (url: string) => {
    setChecking(true);
    setStatus(await restreamerStatus(url));
    setChecking(false);
  }, []);
  const planned = useRef(false);
  useEffect(() => {
    // The first plan came with the tab's first reads.
    if (!planned.current) {
      planned.current = true;
      return;
    }
    if (device) void buildLivePlan(settings, device).then(setPlan);
  }, [settings.hostDeviceId, settings.restreamerUrl, device]);
  const noneInstalled = status !== null && !status.bundled && !settings.restreamerUrl;
  return (
    <fieldset className="cameras-tab__host">
      <legend>{t(`${S}settings_host_title`)}</legend>
      <p className="settings-row__hint">{t(`${S}settings_host_hint`)}</p>
      <select aria-label={t(`${S}settings_host_title`)} value={settings.hostDeviceId ?? ''} onChange={(e) => onHost(e.target.value || null)}>
        <option value="">{t(`${S}settings_host_master`)}</option>
        {devices.map((d) => (
          <option key={d.id} value={d.id}>
            {d.id === device?.deviceId ? `${d.name} ${t(`${S}settings_this_one`)}` : d.name}
          </option>
        ))}
      </select>
      <label className="cameras-tab__field">
        <span>{t(`${S}settings_restreamer_label`)}</span>
        <input
          id="camera-restreamer-url"
          type="url"
          placeholder="http://192.168.1.10:1984"
          value={address}
          onChange={(e) => setAddress(e.target.value)}
          onBlur={() => address.trim() !== (settings.restreamerUrl ?? '') && void saveAddress(address.trim() || null)}
        />
      </label>
      <p className="settings-row__hint">{t(`${S}settings_restreamer_hint`)}</p>
      <button type="button" className="till-button till-button--outline" disabled={checking} aria-busy={checking} onClick={() => void check(address)}>
        {t(`${S}settings_check`)}
      </button>
      {status ? (
        <p role="status">
          <span aria-hidden="true">{status.running ? '●' : '○'}</span> {t(status.running ? `${S}settings_restreamer_answering` : `${S}settings_restreamer_silent`)} {status.baseUrl}
          {status.version ? ` · go2rtc ${status.version}` : ''}
        </p>
      ) : null}
      {/* Where none is installed the danger line below says so; the status's own sentence would say it twice. */}
      {status?.message && !noneInstalled ? <p className="settings-row__hint">{status.message}</p> : null}
      {plan ? <p>{plan.live ? t(plan.hostsHere ? `${S}settings_host_here` : `${S}settings_host_elsewhere`) : plan.reason ? t(plan.reason.key, plan.reason.values) : ''}</p> : null}
      {noneInstalled ? <p className="cameras-tab__danger">{t(`${S}settings_no_restreamer_bundled`)}</p> : null}
      {loginKept && settings.restreamerUrl ? <RestreamerLogin address={settings.restreamerUrl} onKeep={saveAddress} onCleared={async () => setLoginKept(await restreamerLoginKept())} /> : null}
    </fieldset>
  );
}

/** The login kept for the venue's restreamer: said to be there, never shown; replaced or cleared. Last in its panel, so nothing above moves when it comes or goes. */
function RestreamerLogin(props: { address: string; onKeep: (typed: string) => Promise<void>; onCleared: () => Promise<void> }) {
  const { t } = useT();
  const [replacing, setReplacing] = useState(false);
  const [user, setUser] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const act = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t(`${S}settings_save_failed`) });
    } finally {
      setBusy(false);
    }
  };
  const keep = () =>
    act(async () => {
      await props.onKeep(withRestreamerLogin(props.address, user.trim(), password));
      setUser('');
      setPassword('');
      setReplacing(false);
    });
  return (
    <div className="cameras-tab__login" role="group" aria-label={t(`${S}settings_restreamer_login_kept`)}>
      <p>{t(`${S}settings_restreamer_login_kept`)}</p>
      {replacing ? (
        <div className="cameras-tab__login-fields">
          <input type="text" autoComplete="off" aria-label={t(`${S}settings_restreamer_login_user`)} placeholder={t(`${S}settings_restreamer_login_user`)} value={user} onChange={(e) => setUser(e.target.value)} />
          <input type="password" autoComplete="new-password" aria-label={t(`${S}settings_restreamer_login_password`)} placeholder={t(`${S}settings_restreamer_login_password`)} value={password} onChange={(e) => setPassword(e.target.value)} />
          <button type="button" className="till-button" disabled={busy || user.trim() === ''} onClick={() => void keep()}>
            {t(`${S}settings_restreamer_login_keep`)}
          </button>
          <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setReplacing(false)}>
            {t(`${S}cancel`)}
          </button>
        </div>
      ) : (
        <div className="cameras-tab__login-fields">
          <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setReplacing(true)}>
            {t(`${S}settings_restreamer_login_replace`)}
          </button>
          <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => void act(async () => { await clearRestreamerLogin(); await props.onCleared(); })}>
            {t(`${S}settings_restreamer_login_clear`)}
          </button>
        </div>
      )}
    </div>
  );
}

function ProviderCard(props: {
  provider: CameraProvider;
  master: boolean;
  secretStored: boolean;
  card: Card;
  settings: CameraSettings;
  onChange: (change: Partial<CameraProvider>, typing?: boolean) => void;
  onLocal: (change: Partial<CameraProvider>) => void;
  onSecret: (value: string) => Promise<boolean>;
  onRemove: () => void;
  onTest: (pendingSecret: string | null) => void;
  onRescan: () => void;
  onAdd: (camera: ListedCamera) => void;
  onRemoveCamera: (entryId: string) => void;
  onArea: (entryId: string, area: string) => void;
}) {
  const { t } = useT();
  const { provider, card, settings } = props;
  const kind = driverKind(provider.type);
  const [secret, setSecret] = useState('');
  const [replacing, setReplacing] = useState(false);
  const name = (key: string) => t(key);
  const missing = kind ? missingFields(provider, kind.fields) : [];
  const fillIn = missing.map((f) => name(f.label).toLowerCase());
  const fieldsText = fillIn.length > 1 ? `${fillIn.slice(0, -1).join(', ')} ${t(`${S}settings_and`)} ${fillIn[fillIn.length - 1]}` : fillIn[0] ?? '';
  const value = (key: string) => (key === 'host' ? provider.host : provider.settings[key] ?? '');
  const setValue = (key: string, text: string): Partial<CameraProvider> => (key === 'host' ? { host: text } : { settings: { ...provider.settings, [key]: text } });
  const label = provider.name || (kind ? t(kind.label) : provider.type);
  // An address with credentials in it: the field keeps the clean address, the user name its own
  // field, and the password leaves the page for the back end's store at once.
  const splitOut = (key: string, split: { url: string; username: string | null; password: string | null }) => {
    props.onChange({ settings: { ...provider.settings, [key]: split.url, ...(split.username ? { username: split.username } : {}) } }, true);
    if (split.password) void props.onSecret(split.password);
  };
  return (
    <article className="cameras-tab__card" aria-label={label}>
      <div className="cameras-tab__card-head">
        <select aria-label={t(`${S}settings_kind`)} value={provider.type} onChange={(e) => props.onChange({ type: e.target.value })}>
          {DRIVER_KINDS.map((k) => (
            <option key={k.type} value={k.type}>
              {t(k.label)}
            </option>
          ))}
          {!kind ? <option value={provider.type}>{provider.type}</option> : null}
        </select>
        <input
          aria-label={t(`${S}settings_provider_name_placeholder`)}
          placeholder={t(`${S}settings_provider_name_placeholder`)}
          value={provider.name}
          onChange={(e) => props.onLocal({ name: e.target.value })}
          onBlur={() => props.onChange({ name: provider.name }, true)}
        />
        <ConfirmButton label={t(`${S}settings_remove_provider`)} confirmLabel={t(`${S}settings_remove_confirm`)} onConfirm={props.onRemove}>
          ✕
        </ConfirmButton>
      </div>
      <p className="settings-row__hint">{kind ? t(kind.summary) : t(`${S}settings_no_provider`, { type: provider.type })}</p>
      {kind?.fields.map((field) => {
        const fieldLabel = t(field.label);
        if (field.secret) {
          if (!props.master) return null;
          if (props.secretStored && !replacing)
            return (
              <div key={field.key} className="cameras-tab__field">
                <span role="status">{t(`${S}settings_field_saved`, { field: fieldLabel })} ····</span>
                <button type="button" className="till-button till-button--outline" onClick={() => setReplacing(true)}>
                  {t(`${S}settings_replace`)}
                </button>
              </div>
            );
          return (
            <div key={field.key} className="cameras-tab__field">
              <input type="password" autoComplete="off" aria-label={fieldLabel} placeholder={fieldLabel} value={secret} onChange={(e) => setSecret(e.target.value)} />
              <button
                type="button"
                className="till-button"
                disabled={secret.trim() === ''}
                onClick={() =>
                  void props.onSecret(secret.trim()).then((ok) => {
                    if (!ok) return;
                    setSecret('');
                    setReplacing(false);
                  })
                }
              >
                {t(`${S}settings_save`)}
              </button>
              {props.secretStored ? (
                <button type="button" className="till-button till-button--outline" onClick={() => (setReplacing(false), setSecret(''))}>
                  {t(`${S}cancel`)}
                </button>
              ) : null}
              {field.help ? <p className="settings-row__hint">{t(field.help)}</p> : null}
            </div>
          );
        }
        return (
          <label key={field.key} className="cameras-tab__field">
            <span>{fieldLabel}</span>
            <input
              value={value(field.key)}
              placeholder={field.placeholder}
              onChange={(e) => props.onLocal(setValue(field.key, e.target.value))}
              onPaste={(e) => {
                const split = field.splitsCredentials ? splitCredentials(e.clipboardData.getData('text')) : null;
                if (!split) return;
                e.preventDefault();
                splitOut(field.key, split);
              }}
              onBlur={() => {
                const split = field.splitsCredentials ? splitCredentials(value(field.key)) : null;
                if (split) splitOut(field.key, split);
                else props.onChange(setValue(field.key, value(field.key).trim()), true);
              }}
            />
            {field.help ? <span className="settings-row__hint">{t(field.help)}</span> : null}
          </label>
        );
      })}
      {kind ? <SwitchRow label={t(kind.tlsLabel)} checked={provider.insecureTls} onChange={(on) => props.onChange({ insecureTls: on })} /> : null}
      <div className="cameras-tab__actions">
        <button type="button" className="till-button" disabled={card.busy || missing.length > 0} onClick={() => props.onTest(secret.trim() || null)}>
          {t(`${S}settings_test_connection`)}
        </button>
        {kind?.discovers && card.status?.ok ? (
          <button type="button" className="till-button till-button--outline" disabled={card.busy} onClick={props.onRescan}>
            {t(`${S}settings_rescan`)}
          </button>
        ) : null}
      </div>
      {missing.length > 0 ? <p className="settings-row__hint">{t(`${S}settings_fill_in_first`, { fields: fieldsText })}</p> : null}
      {card.status ? (
        <p role="status" className={card.status.ok ? 'cameras-tab__ok' : 'cameras-tab__danger'}>
          {[card.status.message, card.status.console?.name, card.status.console?.version ? t(`${S}console_version`, { version: card.status.console.version }) : undefined].filter(Boolean).join(' · ')}
        </p>
      ) : null}
      {card.cameras && card.cameras.length > 0 ? (
        <ul className="cameras-tab__cameras">
          {card.cameras.map((camera) => {
            const entry = settings.registry.find((e) => e.providerId === provider.id && e.externalId === camera.id);
            const caps = camera.capabilities;
            const capLine = caps
              ? [caps.hdr ? 'HDR' : null, caps.mic ? t(`${S}settings_cap_mic`) : null, caps.speaker ? t(`${S}settings_cap_speaker`) : null, caps.detects?.length ? t(`${S}settings_cap_detects`, { what: caps.detects.join(', ') }) : null].filter(Boolean).join(' · ')
              : '';
            return (
              <li key={camera.id} className="cameras-tab__camera">
                {/* A box of the still's size either way, so that a still arriving moves nothing. */}
                {card.stills[camera.id] ? <img className="cameras-tab__thumb" src={card.stills[camera.id]} alt="" width={160} height={90} /> : <span className="cameras-tab__thumb" aria-hidden="true">📷</span>}
                <div>
                  <strong>{camera.name}</strong> <span>{camera.online ? '●' : '○'} {t(camera.online ? `${S}settings_online` : `${S}settings_offline`)}</span> {camera.model ? <span>{camera.model}</span> : null}
                  {capLine ? <div className="settings-row__hint">{capLine}</div> : null}
                  {entry ? (
                    <div className="cameras-tab__field">
                      <span>{t(`${S}settings_in_venue`)}</span>
                      <AreaField area={entry.area ?? ''} name={camera.name} onSave={(area) => props.onArea(entry.id, area)} />
                      <ConfirmButton label={t(`${S}settings_remove_camera`, { name: camera.name })} confirmLabel={t(`${S}settings_remove_confirm`)} onConfirm={() => props.onRemoveCamera(entry.id)}>
                        ✕
                      </ConfirmButton>
                    </div>
                  ) : (
                    <button type="button" className="till-button" onClick={() => props.onAdd(camera)}>
                      {t(`${S}settings_add_to_venue`)}
                    </button>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      ) : null}
    </article>
  );
}

function AreaField({ area, name, onSave }: { area: string; name: string; onSave: (area: string) => void }) {
  const { t } = useT();
  const [text, setText] = useState(area);
  return (
    <input
      list="camera-area-suggestions"
      aria-label={t(`${S}settings_area_for`, { name })}
      placeholder={t(`${S}settings_area_placeholder`)}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => text.trim() !== area.trim() && onSave(text.trim())}
    />
  );
}
