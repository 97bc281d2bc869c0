// Settings → Devices, on the master: multi-device on or off, every device with what it is doing
// now, pairing a new one, and the venue network's port and announcement.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { DeviceView, Event, LanStatus, MintedPairingCode } from '../generated/records';
import { formatDateOnly, formatTimeOnly } from '../format/dates';
import { useT } from '../i18n/react';
import { onAnyEvent } from '../platform/client';
import { showToast } from '../platform/toasts';
import { staffState, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { actionAge } from '../format/ages';
import { OUR_VERSION, pairedDevices, readTab, toasted, type TabData } from './device-reads';
import { NetworkDialog, OffDialog } from './NetworkDialog';
import { DeviceSettingsDialog } from './DeviceSettingsDialog';
import { PairDialog, type Minted } from './PairDialog';
import { RejoinDialog, RejoinWarning } from './RejoinDialog';
import { nextSort, sortRows, type SortKey, type SortRow } from './sort';
import { standingOf, standingText, type Standing } from './standing';
import { useTwoPress } from '../ui/two-press';
import { versionStanding } from './version';
import './devices.css';
import { isolateLtr } from '../i18n/i18n';

type T = (key: string, values?: Record<string, unknown>) => string;
const ROLES = ['terminal', 'kds', 'display', 'kiosk'];
const SORT_KEYS: readonly SortKey[] = ['default', 'name', 'role', 'status'];
const PHONE_PLATFORMS = ['android', 'ios'];
const PLATFORM_NAMES: Record<string, string> = { linux: 'Linux', windows: 'Windows', macos: 'macOS', android: 'Android', ios: 'iOS' };

const actor = () => staffState.get().staff?.id ?? '';

type Row = SortRow & { device: DeviceView };

function useWide(min: number): boolean {
  const query = `(min-width: ${min}px)`;
  const [wide, setWide] = useState(() => typeof window.matchMedia === 'function' && window.matchMedia(query).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const list = window.matchMedia(query);
    const change = () => setWide(list.matches);
    list.addEventListener?.('change', change);
    return () => list.removeEventListener?.('change', change);
  }, [query]);
  return wide;
}

function roleText(t: T, role: string, master: boolean) {
  const known = master ? 'master' : ['terminal', 'kds', 'display', 'kiosk'].includes(role) ? role : 'unknown';
  return t(`corvanto.devices.role_${known}`);
}

/** The Revoke or Remove button: armed by a first press, carried out by a second. */
function TwoPressButton({ label, disabled, onAct }: { label: string; disabled: boolean; onAct: () => void }) {
  const { t } = useT();
  const { armed, onPress } = useTwoPress(onAct);
  return (
    <button type="button" className={armed ? 'button-danger' : 'button-outline'} disabled={disabled} aria-label={armed ? `${t('common.confirm')} ${label}` : label} onClick={onPress}>
      {armed ? t('common.confirm') : label}
    </button>
  );
}

function versionNote(t: T, device: DeviceView, theirs: string | null, updatable: boolean): string | null {
  const standing = versionStanding(theirs, OUR_VERSION);
  if (!device.active || !theirs) return null;
  const values = { theirs, ours: OUR_VERSION };
  if (standing === 'ahead') return t('corvanto.devices.version_ahead', values);
  if (standing !== 'behind') return null;
  if (device.platform === 'android') return t('corvanto.devices.version_behind_play', values);
  if (device.platform === 'ios') return t('corvanto.devices.version_behind_app_store', values);
  return t(updatable ? 'corvanto.devices.version_behind' : 'corvanto.devices.version_behind_offline', values);
}

function setupLines(t: T, device: DeviceView, methods: TabData['methods']): string[] {
  if (!device.active || device.role === 'master' || device.role === 'agent') return [];
  const lines: string[] = [];
  if (device.role === 'terminal') {
    const options = device.payments?.options;
    if (!device.payments) lines.push(t('corvanto.devices.payments_summary_every'));
    else {
      const labels = methods.filter((m) => options?.includes(m.id)).map((m) => m.label);
      lines.push(labels.length === 0 ? t('corvanto.devices.payments_summary_none') : t('corvanto.devices.payments_summary_only', { list: labels.join(', ') }));
    }
    const personal = device.policy.personal ?? device.formFactor === 'phone';
    if (personal) lines.push(t('corvanto.devices.personal_summary'));
  }
  const leave = device.policy.leave ?? 'confirm';
  lines.push(t(`corvanto.devices.leave_summary_${leave}`));
  return lines;
}

export function DevicesTab() {
  const { t } = useT();
  const staff = useStaffState();
  const [data, setData] = useState<TabData | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [busy, setBusy] = useState<string | null>(null);
  const [minted, setMinted] = useState<Minted | null>(null);
  const [dialog, setDialog] = useState<'pair' | 'network' | 'off' | 'rejoin-warning' | 'rejoin' | null>(null);
  const [moreOpen, setMoreOpen] = useState(false);
  const [renaming, setRenaming] = useState<DeviceView | null>(null);
  const [configuring, setConfiguring] = useState<string | null>(null);
  const [sort, setSort] = useState<{ key: SortKey; descending: boolean }>({ key: 'default', descending: false });
  const [roleFilter, setRoleFilter] = useState<string | null>(null);
  const [showRemoved, setShowRemoved] = useState(false);
  const wide = useWide(1280);
  const latest = useRef(0);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const reload = useCallback(async () => {
    const serial = (latest.current += 1);
    const next = await readTab(dataRef.current);
    if (mounted.current && serial === latest.current) setData(next);
  }, []);
  const dataRef = useRef<TabData | null>(null);
  dataRef.current = data;

  useEffect(() => {
    void reload();
    return onAnyEvent((event: Event | null) => {
      if (event === null || event.type.startsWith('device.')) void reload();
    });
  }, [reload]);
  const on = data?.lan?.enabled === true;
  useEffect(() => {
    if (!on) return;
    const timer = window.setInterval(() => {
      void commands.connectedDevices().then(
        (result) => result.status === 'ok' && mounted.current && setData((d) => (d ? { ...d, connected: result.data } : d)),
        () => undefined,
      );
    }, 5000);
    return () => window.clearInterval(timer);
  }, [on]);
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 30_000);
    return () => window.clearInterval(timer);
  }, []);

  /** One action at a time: another started meanwhile is ignored. */
  const act = async (name: string, work: () => Promise<void>) => {
    if (busy !== null) return;
    setBusy(name);
    try {
      await work();
    } finally {
      if (mounted.current) setBusy(null);
    }
  };
  const applyLan = (lan: LanStatus) => setData((d) => (d ? { ...d, lan } : d));
  const setLan = (change: Partial<Pick<LanStatus, 'enabled' | 'advertise' | 'port'>>) =>
    act('lan', async () => {
      const lan = data?.lan;
      if (!lan) return;
      const result = await toasted(
        commands.setLanSettings({ enabled: change.enabled ?? lan.enabled, advertise: change.advertise ?? lan.advertise, port: change.port ?? lan.port, actorStaffId: actor() }),
      );
      if (!result.ok) return;
      if (change.enabled === false || (change.port !== undefined && change.port !== lan.port)) setMinted(null);
      applyLan(result.data);
      await reload();
    });
  const mint = () =>
    act('mint', async () => {
      const result = await toasted<MintedPairingCode>(commands.generatePairingCode({ actorStaffId: actor() }));
      if (result.ok) setMinted({ ...result.data, mintedAt: Date.now() });
    });
  const addDevice = () => {
    setDialog('pair');
    void mint();
  };

  if (data === null || data.lan === null) {
    if (data?.error && data.devices === null) return <ReadFailed error={data.error} onRetry={() => void reload()} />;
    return <p role="status">{t('common.loading')}</p>;
  }
  if (data.error && data.devices === null) return <ReadFailed error={data.error} onRetry={() => void reload()} />;
  const lan = data.lan;
  const devices = data.devices ?? [];
  const paired = pairedDevices(devices, lan.masterDeviceId);
  const staleBar = data.error ? (
    <div className="devices-stale" role="alert">
      <span>{t('common.refresh_failed')}</span>
      <button type="button" className="button-outline" onClick={() => void reload()}>{t('common.retry')}</button>
    </div>
  ) : null;

  if (!lan.enabled) {
    return (
      <div className="settings-stack devices-tab">
        {staleBar}
        <OffFace configured={paired.length > 0} kioskOn={data.kioskOn} busy={busy !== null} onTurnOn={() => void setLan({ enabled: true })} />
      </div>
    );
  }

  const connectedOf = (id: string) => data.connected.find((c) => c.deviceId === id);
  const rows: Row[] = devices
    .filter((d) => d.role !== 'agent')
    .map((device) => ({
      id: device.id, name: device.name, role: device.role, active: device.active, master: device.id === lan.masterDeviceId || device.role === 'master',
      standing: standingOf(device, data.connected, lan.masterDeviceId, now), device,
    }));
  const versionOf = (d: DeviceView) => connectedOf(d.id)?.appVersion ?? d.appVersion;
  const updatable = (d: DeviceView) =>
    d.active && !(d.id === lan.masterDeviceId || d.role === 'master') && !PHONE_PLATFORMS.includes(d.platform ?? '') && connectedOf(d.id) !== undefined && versionStanding(versionOf(d), OUR_VERSION) === 'behind';
  const updatableCount = devices.filter(updatable).length;
  const skewed = paired.some((d) => versionStanding(versionOf(d), OUR_VERSION) !== 'same');
  const removed = rows.filter((r) => !r.active && !r.master);
  const visible = rows.filter((r) => r.active || r.master || showRemoved);
  const rolesShown = ROLES.filter((role) => visible.some((r) => !r.master && r.role === role));
  const filtered = roleFilter === null ? visible : visible.filter((r) => r.master || r.role === roleFilter);
  const shown = sortRows(filtered, sort.key, sort.descending);
  const configured = configuring === null ? undefined : devices.find((d) => d.id === configuring);
  const rowBusy = (id: string) => busy !== null && busy.endsWith(`:${id}`);

  const revokeOrRemove = (kind: 'revoke' | 'remove', d: DeviceView) =>
    act(`${kind}:${d.id}`, async () => {
      const call = kind === 'revoke' ? commands.revokeDevice({ deviceId: d.id, actorStaffId: actor() }) : commands.forgetDevice({ deviceId: d.id, actorStaffId: actor() });
      await toasted(call);
      await reload();
    });
  const update = (d: DeviceView | null) =>
    act(`update:${d?.id ?? 'all'}`, async () => {
      const result = await toasted(commands.requestDeviceUpdate({ deviceId: d?.id ?? null, actorStaffId: actor() }));
      if (!result.ok) return;
      showToast({
        tone: 'success',
        title: d ? t('corvanto.devices.update_requested_one', { name: d.name }) : t('corvanto.devices.update_requested_all', { count: updatableCount }),
      });
    });

  const standingLine = (standing: Standing) => {
    const { key, values } = standingText(standing, (at) => formatDateOnly(at));
    const text = t(`corvanto.devices.${key}`, values);
    return standing.kind === 'connected' ? `${text} · ${isolateLtr(standing.address)}` : text;
  };
  const signedIn = (row: Row): string | null => {
    if (row.master) return staff.staff ? t('corvanto.devices.signed_in_here', { name: staff.staff.name }) : null;
    const link = connectedOf(row.id);
    if (!link?.staffId) return null;
    const name = data.staffNames.get(link.staffId) ?? link.staffId;
    return link.signedInAt ? t('corvanto.devices.signed_in_at', { name, time: formatTimeOnly(link.signedInAt) }) : t('corvanto.devices.signed_in_here', { name });
  };
  const activity = (d: DeviceView): string => {
    const last = d.lastAction;
    if (!last) return '—';
    const name = data.staffNames.get(last.staffId) ?? last.staffId;
    const eventKey = `corvanto.events.${last.eventType.replace(/\./g, '_')}`;
    const eventText = t(eventKey);
    const head = eventText === eventKey ? t('corvanto.devices.last_action_by', { name }) : t('corvanto.devices.last_action', { action: eventText, name });
    const age = actionAge(now - Date.parse(last.at));
    return `${head} · ${age ? t(age.key, age.values) : formatTimeOnly(last.at)}`;
  };
  const actions = (row: Row) => {
    const d = row.device;
    const disabled = busy !== null;
    return (
      <div className="devices-row__actions">
        {updatable(d) ? <button type="button" className="button-outline" disabled={disabled} onClick={() => void update(d)}>{t('corvanto.devices.update')}</button> : null}
        {d.active && !row.master ? (
          <button type="button" className="button-outline" disabled={disabled} aria-label={`${t('corvanto.devices.settings_open')} ${d.name}`} onClick={() => setConfiguring(d.id)}>{t('corvanto.devices.settings_open')}</button>
        ) : null}
        <button type="button" className="button-outline" disabled={disabled} aria-label={`${t('corvanto.devices.rename')} ${d.name}`} onClick={() => setRenaming(d)}>{t('corvanto.devices.rename')}</button>
        {d.active && !row.master ? <TwoPressButton label={t('corvanto.devices.revoke')} disabled={disabled && !rowBusy(d.id)} onAct={() => void revokeOrRemove('revoke', d)} /> : null}
        {!d.active && !row.master ? <TwoPressButton label={t('corvanto.devices.remove')} disabled={disabled && !rowBusy(d.id)} onAct={() => void revokeOrRemove('remove', d)} /> : null}
      </div>
    );
  };
  const describe = (row: Row) => {
    const d = row.device;
    const platform = d.platform ? PLATFORM_NAMES[d.platform] ?? d.platform : null;
    const version = versionOf(d);
    return {
      model: [d.model, platform].filter(Boolean).join(' · '),
      role: roleText(t, d.role, row.master),
      standing: standingLine(row.standing),
      signedIn: signedIn(row),
      setup: setupLines(t, d, data.methods),
      activity: activity(d),
      hint: d.active && !row.master && row.standing.kind === 'never' ? t('corvanto.devices.never_connected_hint') : null,
      version: version ? t('corvanto.devices.version', { version: isolateLtr(version) }) : null,
      versionNote: row.master ? null : versionNote(t, d, version, updatable(d)),
    };
  };
  const mark = (standing: Standing) => (standing.kind === 'self' || standing.kind === 'connected' ? 'ok' : standing.kind === 'revoked' ? 'bad' : 'idle');
  const header = (key: Exclude<SortKey, 'default'>, label: string) => (
    <th scope="col" aria-sort={sort.key === key ? (sort.descending ? 'descending' : 'ascending') : 'none'}>
      <button type="button" className="devices-sort" onClick={() => setSort((s) => nextSort(s, key))}>{label}</button>
    </th>
  );

  return (
    <div className="settings-stack devices-tab">
      {staleBar}
      <section className="devices-status" aria-label={t('corvanto.devices.title')}>
        <p className={lan.listeningOn !== null ? 'devices-status__line devices-status__line--ok' : 'devices-status__line devices-status__line--bad'}>
          <span className="devices-mark" aria-hidden="true" />
          {lan.listeningOn !== null ? t('corvanto.devices.status_serving') : t('corvanto.devices.status_not_listening')}
        </p>
        {lan.listeningOn !== null ? (
          <>
            <p>{t('corvanto.devices.connected_of_paired', { connected: data.connected.length, paired: paired.length })}</p>
            <p>{lan.advertising ? t('corvanto.devices.advertising_on') : t('corvanto.devices.advertising_off')}</p>
          </>
        ) : null}
        {lan.error ? <p className="devices-error">{lan.error}</p> : null}
      </section>
      <section className="devices-list">
        <div className="devices-list__head">
          <div>
            <h2>{t('corvanto.devices.list_title')}</h2>
            <p>{t('corvanto.devices.list_description')}</p>
          </div>
          <div className="devices-list__buttons">
            <button type="button" className="button-primary" disabled={busy !== null} onClick={addDevice}>{t('corvanto.devices.add_device')}</button>
            <button type="button" className="button-outline" onClick={() => setDialog('network')}>{t('corvanto.devices.network_button')}</button>
            <div className="devices-more">
              <button type="button" className="button-outline" aria-haspopup="menu" aria-expanded={moreOpen} onClick={() => setMoreOpen((o) => !o)}>{t('corvanto.devices.more')}</button>
              {moreOpen ? (
                <div role="menu" className="devices-more__menu">
                  <button type="button" role="menuitem" onClick={() => { setMoreOpen(false); setDialog('rejoin-warning'); }}>{t('corvanto.devices.rejoin_link')}</button>
                </div>
              ) : null}
            </div>
          </div>
        </div>
        {rows.length === 0 ? <p>{t('corvanto.devices.list_empty')}</p> : null}
        <div className="devices-list__tools">
          {rolesShown.length >= 2 ? (
            <div role="group" aria-label={t('corvanto.devices.col_role')} className="devices-filter">
              <button type="button" aria-pressed={roleFilter === null} onClick={() => setRoleFilter(null)}>{t('corvanto.devices.filter_all')}</button>
              {rolesShown.map((role) => (
                <button key={role} type="button" aria-pressed={roleFilter === role} onClick={() => setRoleFilter(role)}>
                  {`${t(`corvanto.devices.role_group_${role}`)} (${visible.filter((r) => !r.master && r.role === role).length})`}
                </button>
              ))}
            </div>
          ) : null}
          {!wide ? (
            <label className="devices-sort-choice">
              {t('corvanto.devices.sort_by')}
              <select value={sort.key} onChange={(e) => setSort({ key: SORT_KEYS.find((k) => k === e.target.value) ?? 'default', descending: false })}>
                <option value="default">{t('corvanto.devices.sort_default')}</option>
                <option value="name">{t('corvanto.devices.sort_name')}</option>
                <option value="role">{t('corvanto.devices.sort_role')}</option>
                <option value="status">{t('corvanto.devices.sort_status')}</option>
              </select>
            </label>
          ) : null}
          {removed.length > 0 ? (
            <button type="button" className="button-outline" onClick={() => setShowRemoved((s) => !s)}>
              {showRemoved ? t('corvanto.devices.hide_removed') : t('corvanto.devices.show_removed', { count: removed.length })}
            </button>
          ) : null}
        </div>
        {roleFilter !== null && filtered.length < visible.length ? (
          <p className="devices-filter__scope">
            {t('corvanto.devices.filter_scope', { shown: filtered.length, total: visible.length, label: t(`corvanto.devices.role_group_${roleFilter}`) })}{' '}
            <button type="button" className="button-link" onClick={() => setRoleFilter(null)}>{t('corvanto.devices.filter_clear')}</button>
          </p>
        ) : null}
        {wide ? (
          <table className="devices-table">
            <thead>
              <tr>
                {header('name', t('corvanto.devices.col_device'))}
                {header('role', t('corvanto.devices.col_role'))}
                {header('status', t('corvanto.devices.col_status'))}
                <th scope="col">{t('corvanto.devices.col_activity')}</th>
                <th scope="col">{t('corvanto.devices.col_settings')}</th>
                <th scope="col">{t('corvanto.devices.col_version')}</th>
                <th scope="col"><span className="visually-hidden">{t('corvanto.devices.col_actions')}</span></th>
              </tr>
            </thead>
            <tbody>
              {shown.map((row) => {
                const s = describe(row);
                return (
                  <tr key={row.id} aria-label={row.name}>
                    <td><strong>{row.name}</strong>{s.model ? <div className="devices-muted">{s.model}</div> : null}</td>
                    <td>{s.role}</td>
                    <td>
                      <span className={`devices-mark devices-mark--${mark(row.standing)}`} aria-hidden="true" /> {s.standing}
                      {s.signedIn ? <div className="devices-muted">{s.signedIn}</div> : null}
                      {s.hint ? <div className="devices-muted">{s.hint}</div> : null}
                    </td>
                    <td>{s.activity}</td>
                    <td>{s.setup.map((line) => <div key={line}>{line}</div>)}</td>
                    <td>{s.version}{s.versionNote ? <div className="devices-warn">{s.versionNote}</div> : null}</td>
                    <td>{actions(row)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        ) : (
          <ul className="devices-cards">
            {shown.map((row) => {
              const s = describe(row);
              return (
                <li key={row.id} className="devices-card" aria-label={row.name}>
                  <div className="devices-card__head"><strong>{row.name}</strong> <span>{s.role}</span></div>
                  {s.model ? <div className="devices-muted">{s.model}</div> : null}
                  <div><span className={`devices-mark devices-mark--${mark(row.standing)}`} aria-hidden="true" /> {s.standing}</div>
                  {s.signedIn ? <div className="devices-muted">{s.signedIn}</div> : null}
                  {s.hint ? <div className="devices-muted">{s.hint}</div> : null}
                  {s.setup.map((line) => <div key={line}>{line}</div>)}
                  <div className="devices-muted">{s.activity}</div>
                  {s.version ? <div>{s.version}</div> : null}
                  {s.versionNote ? <div className="devices-warn">{s.versionNote}</div> : null}
                  {actions(row)}
                </li>
              );
            })}
          </ul>
        )}
        {paired.length === 0 ? (
          <div className="devices-none">
            <p>{t('corvanto.devices.none_yet')}</p>
            <button type="button" className="button-outline" disabled={busy !== null} onClick={addDevice}>{t('corvanto.devices.add_device')}</button>
          </div>
        ) : null}
        {skewed ? <p className="devices-note">{t('corvanto.devices.version_skew_note')}</p> : null}
        {updatableCount > 1 ? (
          <button type="button" className="button-outline" disabled={busy !== null} onClick={() => void update(null)}>{t('corvanto.devices.update_all', { count: updatableCount })}</button>
        ) : null}
      </section>
      {dialog === 'pair' ? (
        <PairDialog
          lan={lan}
          kioskOn={data.kioskOn}
          minted={minted}
          minting={busy === 'mint'}
          onMint={() => void mint()}
          onClose={() => setDialog(null)}
          devices={devices}
          methods={data.methods}
          actorStaffId={actor()}
          onSaved={() => void reload()}
        />
      ) : null}
      {dialog === 'network' ? (
        <NetworkDialog
          lan={lan}
          busy={busy !== null}
          onChange={(change) => {
            if (change.enabled === false && paired.length > 0) return setDialog('off');
            void setLan(change);
          }}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === 'off' ? (
        <OffDialog
          count={paired.length}
          busy={busy !== null}
          onConfirm={() => void setLan({ enabled: false }).then(() => setDialog(null))}
          onClose={() => setDialog(null)}
        />
      ) : null}
      {dialog === 'rejoin-warning' ? <RejoinWarning onCancel={() => setDialog(null)} onGo={() => setDialog('rejoin')} /> : null}
      {dialog === 'rejoin' ? <RejoinDialog onClose={() => setDialog(null)} /> : null}
      {configured ? (
        <DeviceSettingsDialog
          device={configured}
          methods={data.methods}
          actorStaffId={actor()}
          onSaved={() => void reload().then(() => setConfiguring(null))}
          onFailed={() => void reload()}
          onClose={() => setConfiguring(null)}
        />
      ) : null}
      {renaming ? (
        <RenameDialog
          device={renaming}
          busy={busy !== null}
          onSave={(name) =>
            void act('rename', async () => {
              const result = await toasted(commands.renameDevice({ deviceId: renaming.id, name, actorStaffId: actor() }));
              if (!result.ok) return;
              setRenaming(null);
              await reload();
            })
          }
          onClose={() => setRenaming(null)}
        />
      ) : null}
      <HandheldNote />
    </div>
  );
}

function ReadFailed({ error, onRetry }: { error: string; onRetry: () => void }) {
  const { t } = useT();
  return (
    <div className="devices-failed" role="alert">
      <p>{t('corvanto.settings_page.read_failed')}</p>
      <p className="devices-muted">{error}</p>
      <button type="button" className="button-outline" onClick={onRetry}>{t('common.retry')}</button>
    </div>
  );
}

function OffFace({ configured, kioskOn, busy, onTurnOn }: { configured: boolean; kioskOn: boolean; busy: boolean; onTurnOn: () => void }) {
  const { t } = useT();
  if (configured) {
    return (
      <section className="devices-off">
        <h2>{t('corvanto.devices.title')}</h2>
        <p>{t('corvanto.devices.off_configured_lead')}</p>
        <button type="button" className="button-primary" disabled={busy} onClick={onTurnOn}>{t('corvanto.devices.offer_back_button')}</button>
      </section>
    );
  }
  const points = ['one_check', 'kitchen', 'guest', 'own_network'];
  return (
    <section className="devices-off">
      <h2>{t('corvanto.devices.offer_title')}</h2>
      <p>{t('corvanto.devices.offer_lead')}</p>
      {kioskOn ? <p className="devices-note">{t('corvanto.devices.offer_kiosk')}</p> : null}
      <ul className="devices-offer">
        {points.map((point) => (
          <li key={point}>
            <strong>{t(`corvanto.devices.offer_${point}_title`)}</strong> {t(`corvanto.devices.offer_${point}_body`)}
          </li>
        ))}
      </ul>
      <button type="button" className="button-primary" disabled={busy} onClick={onTurnOn}>{t('corvanto.devices.offer_button')}</button>
      <p>{t('corvanto.devices.offer_prereq')}</p>
      <p>{t('corvanto.devices.get_the_app')}</p>
      <HandheldNote />
    </section>
  );
}

// Where the handheld layout comes from: no setting switches it on, so the page says how.
function HandheldNote() {
  const { t } = useT();
  return (
    <section className="devices-handheld" aria-label={t('corvanto.devices.handheld_title')}>
      <h3>{t('corvanto.devices.handheld_title')}</h3>
      <p>{t('corvanto.devices.handheld_hint')}</p>
    </section>
  );
}

function RenameDialog({ device, busy, onSave, onClose }: { device: DeviceView; busy: boolean; onSave: (name: string) => void; onClose: () => void }) {
  const { t } = useT();
  const [name, setName] = useState(device.name);
  const trimmed = name.trim();
  const save = () => trimmed !== '' && !busy && onSave(trimmed);
  return (
    <TillDialog
      title={t('corvanto.devices.rename_title')}
      onClose={onClose}
      cancel
      footer={
        <button type="button" className="button-primary" disabled={trimmed === '' || busy} onClick={save}>{busy ? t('common.working') : t('corvanto.devices.rename_save')}</button>
      }
    >
      <p>{t('corvanto.devices.rename_lead')}</p>
      <label className="devices-field">
        {t('corvanto.devices.rename_label')}
        <input type="text" value={name} maxLength={64} onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && save()} />
      </label>
      <p className="devices-muted">{t('corvanto.devices.rename_hint')}</p>
    </TillDialog>
  );
}
