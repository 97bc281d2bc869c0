// Why this device is or is not connected to its master, in plain words, and what to do: retry,
// point it at a new master address, ask to join again, or promote it when the master is gone.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { commands, type CommandError } from '../generated/bindings';
import type { DeviceProfile, LanDiagnosis, StaffView } from '../generated/records';
import { listen } from '../events';
import { minutesAge } from '../format/ages';
import { shortFingerprint } from './fingerprint';
import { useT } from '../i18n/react';
import { isolateLtr } from '../i18n/i18n';
import { isObject } from '../platform/guards';
import { publishProfile, subscribeProfile } from '../platform/profile-broadcast';
import { showToast } from '../platform/toasts';
import { pinProof, PIN_MIN } from '../staff/pin';
import { holdsPermission } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { NumericKeypad } from '../ui/NumericKeypad';
import { ResetButton, ResetDialog } from './ResetDialog';
import { cardAddress, mobileDataWarning, probeCallout, shownAddress, withDefaultPort, withNewMaster } from './diagnosis';
import './connection.css';

const K = 'corvanto.connection.diagnosis.';
const messageOf = (error: CommandError) => (typeof error === 'string' ? error : error.kind === 'rejected' ? error.rejection.message : error.message);
const wantsApproval = (error: CommandError) => typeof error !== 'string' && error.kind === 'rejected' && error.rejection.code === 'APPROVAL_REQUIRED';

/** A master this device has never pinned (one promoted since the last pull): its address and fingerprint. */
type Unpinned = { masterUrl: string; fingerprint: string };

type Read = { diagnosis: LanDiagnosis; readAt: number };

// The diagnosis survives the dialog's closing: reopened, it shows the last one until a read returns.
let kept: Read | null = null;

function useAge() {
  const { t } = useT();
  return (seconds: number): string | null => {
    const age = minutesAge(seconds);
    return age ? t(age.key, age.values) : null;
  };
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="connection-row">
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

export function DiagnosisView({ read, now, note }: { read: Read; now: number; note?: string | null }) {
  const { t } = useT();
  const age = useAge();
  const d = read.diagnosis;
  const since = Math.max(0, Math.floor((now - read.readAt) / 1000));
  const callout = probeCallout(d);
  const address = shownAddress(d);
  const probeAge = age(since);
  const isolated = (text: string) => <bdi dir="ltr">{text}</bdi>;
  return (
    <div className="connection-diagnosis">
      {note ? <p className="connection-callout connection-callout--warn" role="alert">{note}</p> : null}
      {callout ? (
        <div className={`connection-callout connection-callout--${callout.role}`} role={callout.role === 'ok' ? 'status' : 'alert'}>
          <p>{t(callout.key)}</p>
          {d.probe && d.probe.answer !== 'no_network' ? (
            <p className="connection-muted">
              {probeAge === null ? t(`${K}probe_took`, { ms: d.probe.elapsedMs }) : t(`${K}probe_took_ago`, { age: probeAge, ms: d.probe.elapsedMs })}
            </p>
          ) : null}
        </div>
      ) : null}
      {mobileDataWarning(d) ? <p className="connection-callout connection-callout--warn">{t(`${K}mobile_data`)}</p> : null}
      {d.master ? (
        <section>
          <h3>{t(`${K}master_heading`)}</h3>
          <dl>
            <Row label={t(`${K}label_name`)}>{d.master.name ?? t(`${K}name_unknown`)}</Row>
            <Row label={t(`${K}label_address`)}>{isolated(`${d.master.host}:${d.master.port}`)}</Row>
            <Row label={t(`${K}label_last_heard`)}>
              {d.lastHeardSecondsAgo === null
                ? t(`${K}last_heard_never`)
                : (() => {
                    const heard = age(d.lastHeardSecondsAgo + since);
                    return heard === null ? t(`${K}last_heard_recent`) : t(`${K}last_heard_ago`, { age: heard });
                  })()}
            </Row>
          </dl>
        </section>
      ) : null}
      <section>
        <h3>{t(`${K}device_heading`)}</h3>
        <dl>
          <Row label={t(`${K}label_network`)}>{address ? t(`${K}network_${address.kind}`, { address: isolateLtr(address.address) }) : t(`${K}network_none`)}</Row>
          <Row label={t(`${K}label_wifi`)}>{d.wifi.name ?? (d.wifi.reason === 'no_wifi' ? t(`${K}wifi_none`) : t(`${K}wifi_not_available`))}</Row>
          <Row label={t(`${K}label_queued`)}>{d.queuedOrders === 0 ? t(`${K}queued_none`) : t(`${K}queued_orders`, { count: d.queuedOrders })}</Row>
        </dl>
      </section>
      <section>
        <h3>{t(`${K}visible_heading`)}</h3>
        <ul className="connection-masters">
          {d.visible.masters.map((m) => {
            const paired = d.master ? (d.master.deviceId ? d.master.deviceId === m.deviceId : d.master.host === m.host && d.master.port === m.port) : false;
            return (
              <li key={`${m.deviceId}-${m.host}-${m.port}`}>
                <strong>{m.venue}</strong> {isolated(`${m.host}:${m.port}`)} {paired ? <span className="connection-badge">{t(`${K}visible_paired`)}</span> : null}
              </li>
            );
          })}
        </ul>
        {d.visible.masters.length === 0 && d.visible.secondsAgo !== null ? <p>{t(`${K}visible_none`)}</p> : null}
        <p className="connection-muted">
          {d.visible.secondsAgo === null
            ? t(`${K}visible_not_looked`)
            : (() => {
                const looked = age(d.visible.secondsAgo + since);
                return looked === null ? t(`${K}visible_looked_now`) : t(`${K}visible_looked`, { age: looked });
              })()}
        </p>
      </section>
    </div>
  );
}

/** The link word, "lost" while it is anything but live. */
function useLinkValue(): string | null {
  const [word, setWord] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    commands.lanStatus().then((w) => live && typeof w === 'string' && setWord(w), () => undefined);
    const stop = listen('corvanto://status', (w) => typeof w === 'string' && setWord(w));
    return () => {
      live = false;
      stop();
    };
  }, []);
  return word === null || word === '' ? null : word === 'live' ? 'live' : 'lost';
}

export function ConnectionDialog({ onClose, note }: { onClose: () => void; note?: string | null }) {
  const { t } = useT();
  const [read, setRead] = useState<Read | null>(kept);
  const [failed, setFailed] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const [guard, setGuard] = useState<'opening' | 'retry' | 'save' | null>('opening');
  const [addressOpen, setAddressOpen] = useState(false);
  const [address, setAddress] = useState('');
  const [managers, setManagers] = useState<StaffView[] | null>(null);
  const [manager, setManager] = useState<StaffView | null>(null);
  const [pin, setPin] = useState('');
  const [leaving, setLeaving] = useState(false);
  const [unpinned, setUnpinned] = useState<Unpinned | null>(null);
  // Who confirms the new fingerprint when the person signed in may not manage devices.
  const [confirming, setConfirming] = useState<{ approver: StaffView | null; pin: string } | null>(null);
  const [platform, setPlatform] = useState<string | null>(null);
  const inFlight = useRef(false);
  const mounted = useRef(true);
  const [restart, setRestart] = useState(0);

  const readDiagnosis = async (scan: boolean) => {
    inFlight.current = true;
    try {
      const result = await commands.lanDiagnosis({ scan });
      if (!mounted.current) return;
      if (result.status === 'ok') {
        kept = { diagnosis: result.data, readAt: Date.now() };
        setRead(kept);
        setNow(Date.now());
        setFailed(false);
      } else setFailed(true);
    } catch {
      if (mounted.current) setFailed(true);
    } finally {
      inFlight.current = false;
    }
  };

  useEffect(() => {
    mounted.current = true;
    void readDiagnosis(false).finally(() => mounted.current && setGuard(null));
    commands.getStaffHolding({ permission: 'devices.write', exceptStaffId: null }).then(
      (r) => mounted.current && setManagers(r.status === 'ok' ? r.data : []),
      () => mounted.current && setManagers([]),
    );
    commands.hostPlatform().then((p) => mounted.current && setPlatform(typeof p === 'string' ? p : null), () => undefined);
    const tick = window.setInterval(() => setNow(Date.now()), 1000);
    return () => {
      mounted.current = false;
      window.clearInterval(tick);
    };
  }, []);
  useEffect(() => {
    const timer = window.setInterval(() => {
      if (!inFlight.current) void readDiagnosis(false);
    }, 10_000);
    return () => window.clearInterval(timer);
  }, [restart]);
  const link = useLinkValue();
  const seenLink = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (seenLink.current === undefined) {
      seenLink.current = link;
      return;
    }
    if (seenLink.current === link) return;
    seenLink.current = link;
    if (inFlight.current) return;
    void readDiagnosis(false);
    setRestart((n) => n + 1);
  }, [link]);

  const retry = async () => {
    if (guard) return;
    setGuard('retry');
    try {
      await commands.lanRetryNow().catch(() => undefined);
      await readDiagnosis(true);
    } finally {
      if (mounted.current) setGuard(null);
    }
  };
  const moved = (profile: DeviceProfile, masterUrl: string) => {
    publishProfile(profile);
    if (kept) {
      kept = { ...kept, diagnosis: withNewMaster(kept.diagnosis, profile.masterUrl ?? masterUrl) };
      setRead(kept);
    }
    setAddress('');
    setUnpinned(null);
    setConfirming(null);
    showToast({ tone: 'success', title: t('corvanto.connection.master_updated') });
    onClose();
  };
  const failedWith = (failure: unknown) => showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
  const save = async () => {
    const typed = address.trim();
    if (typed === '' || guard) return;
    setGuard('save');
    try {
      const masterUrl = withDefaultPort(typed);
      const result = await commands.setMasterUrl({ masterUrl });
      if (result.status === 'ok') return moved(result.data, masterUrl);
      if (wantsApproval(result.error)) {
        // The machine there is not pinned here yet: show its fingerprint, to be trusted only by
        // someone who may manage devices.
        const probed = await commands.probeMaster({ masterUrl });
        if (probed.status === 'ok' && probed.data.certSha256) {
          setUnpinned({ masterUrl, fingerprint: probed.data.certSha256 });
          setConfirming(null);
          return;
        }
        if (probed.status === 'error') return void showToast({ tone: 'error', title: messageOf(probed.error) });
      }
      showToast({ tone: 'error', title: messageOf(result.error) });
    } catch (failure) {
      failedWith(failure);
    } finally {
      if (mounted.current) setGuard(null);
    }
  };
  const trust = async (approver: { staffId: string; pin: string } | null) => {
    if (!unpinned || guard) return;
    setGuard('save');
    try {
      const proof = approver ? { staffId: approver.staffId, pinProof: await pinProof(approver.pin) } : {};
      const result = await commands.setMasterUrl({ masterUrl: unpinned.masterUrl, expectedCertSha256: unpinned.fingerprint, ...proof });
      if (result.status === 'ok') return moved(result.data, unpinned.masterUrl);
      showToast({ tone: 'error', title: messageOf(result.error) });
      setConfirming((c) => (c ? { ...c, pin: '' } : c));
    } catch (failure) {
      failedWith(failure);
    } finally {
      if (mounted.current) setGuard(null);
    }
  };
  const useThisMaster = () => {
    if (holdsPermission('devices.write')) void trust(null);
    else setConfirming({ approver: null, pin: '' });
  };
  const promote = async () => {
    if (!manager || pin.length < PIN_MIN) return;
    try {
      const result = await commands.promoteToMaster({ staffId: manager.id, pinProof: await pinProof(pin) });
      if (result.status === 'ok') {
        showToast({ tone: 'success', title: t('corvanto.connection.promoted') });
        window.location.reload();
        return;
      }
      showToast({ tone: 'error', title: messageOf(result.error) });
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    }
    setPin('');
  };
  const sheet = platform === 'android' || platform === 'ios';
  const promotable = platform !== 'ios';
  const queued = read?.diagnosis.queuedOrders ?? 0;
  return (
    <TillDialog
      title={t('corvanto.connection.title')}
      wide
      onClose={onClose}
      footer={
        <div className="connection-footer">
          <button type="button" className="button-outline" disabled={guard !== null} onClick={() => void retry()}>
            {guard === 'retry' ? t(`${K}retrying`) : t(`${K}retry`)}
          </button>
          <button type="button" className="button-outline" aria-expanded={addressOpen} onClick={() => setAddressOpen((o) => !o)}>{t(`${K}change_address`)}</button>
          <button type="button" className="button-outline" onClick={() => setLeaving(true)}>{t(`${K}ask_join`)}</button>
          <button type="button" className="button-outline" onClick={onClose}>{t('common.close')}</button>
        </div>
      }
    >
      <div className={sheet ? 'connection-body connection-body--sheet' : 'connection-body'}>
        {read ? (
          <DiagnosisView read={read} now={now} note={note ?? null} />
        ) : failed ? (
          <p role="alert">{t(`${K}read_failed`)}</p>
        ) : (
          <p role="status"><span className="lan-band__spinner" aria-hidden="true" /> {t(`${K}reading`)}</p>
        )}
        {addressOpen ? (
          <div className="connection-address">
            <label>
              {t('corvanto.connection.master_address_hint')}
              <input
                type="text"
                value={address}
                placeholder={t('corvanto.setup.master_address_placeholder')}
                onChange={(e) => setAddress(e.target.value)}
                onKeyDown={(e) => e.key === 'Enter' && !e.shiftKey && !e.ctrlKey && !e.metaKey && !e.altKey && void save()}
              />
            </label>
            <button type="button" className="button-primary" disabled={address.trim() === '' || guard !== null} onClick={() => void save()}>{t('common.save')}</button>
          </div>
        ) : null}
        {unpinned ? (
          <section className="connection-unpinned" aria-label={t('corvanto.connection.unpinned_title')}>
            <h3>{t('corvanto.connection.unpinned_title')}</h3>
            <p>
              {t('corvanto.connection.unpinned_body', { address: isolateLtr(unpinned.masterUrl.replace(/^https?:\/\//, '')) })}{' '}
              <strong className="connection-fingerprint" dir="ltr">{shortFingerprint(unpinned.fingerprint)}</strong>
            </p>
            <p className="connection-muted">{t('corvanto.connection.unpinned_check')}</p>
            {confirming === null ? (
              <button type="button" className="button-primary" disabled={guard !== null} onClick={useThisMaster}>{t('corvanto.connection.use_this_master')}</button>
            ) : (
              <div className="connection-confirm">
                <p className="connection-warn" role="alert">{t('corvanto.connection.unpinned_needs_manager')}</p>
                {confirming.approver === null ? (
                  managers && managers.length > 0 ? (
                    <div className="connection-managers">
                      {managers.map((m) => <button key={m.id} type="button" className="button-outline" onClick={() => setConfirming({ approver: m, pin: '' })}>{m.name}</button>)}
                    </div>
                  ) : (
                    <p>{t('corvanto.connection.no_managers')}</p>
                  )
                ) : (
                  <>
                    <p><strong>{confirming.approver.name}</strong></p>
                    <p className="connection-dots">{confirming.pin === '' ? '—' : '•'.repeat(confirming.pin.length)}</p>
                    <NumericKeypad
                      value={confirming.pin}
                      onChange={(pin) => setConfirming((c) => (c ? { ...c, pin } : c))}
                      onDone={() => confirming.approver && void trust({ staffId: confirming.approver.id, pin: confirming.pin })}
                      doneDisabled={confirming.pin.length < PIN_MIN}
                      hideActions
                    />
                    <button
                      type="button"
                      className="button-primary"
                      disabled={confirming.pin.length < PIN_MIN || guard !== null}
                      onClick={() => confirming.approver && void trust({ staffId: confirming.approver.id, pin: confirming.pin })}
                    >
                      {t('corvanto.connection.use_this_master')}
                    </button>
                  </>
                )}
              </div>
            )}
          </section>
        ) : null}
        <p className="connection-muted">{t(`${K}ask_join_hint`)}</p>
        {queued > 0 ? <p className="connection-warn">{t(`${K}ask_join_queued`, { count: queued })}</p> : null}
        {promotable ? (
          <section className="connection-promote">
            <h3>{t('corvanto.connection.promote_title')}</h3>
            <p className="connection-warn">{t('corvanto.connection.promote_warning')}</p>
            {manager === null ? (
              managers && managers.length > 0 ? (
                <div className="connection-managers">
                  {managers.map((m) => <button key={m.id} type="button" className="button-outline" onClick={() => setManager(m)}>{m.name}</button>)}
                </div>
              ) : (
                <p>{t('corvanto.connection.no_managers')}</p>
              )
            ) : (
              <>
                <p><strong>{manager.name}</strong></p>
                <p className="connection-dots">{pin === '' ? '—' : '•'.repeat(pin.length)}</p>
                <NumericKeypad value={pin} onChange={setPin} onDone={() => void promote()} doneDisabled={pin.length < PIN_MIN} hideActions />
                <button type="button" className="button-danger" disabled={pin.length < PIN_MIN} onClick={() => void promote()}>{t('corvanto.connection.promote_button')}</button>
              </>
            )}
          </section>
        ) : null}
      </div>
      {leaving ? <ResetDialog ungated={false} leave heldOrders={queued} onClose={() => setLeaving(false)} /> : null}
    </TillDialog>
  );
}

/** The card that names the master this device works from and opens the dialog: in the settings
 *  of a device that follows a master, and on the till's page for this terminal. */
export function ConnectionCard() {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const [address, setAddress] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    const show = (profile: unknown) => {
      if (live) setAddress(cardAddress(isObject(profile) && typeof profile.masterUrl === 'string' ? profile.masterUrl : null));
    };
    void commands.getDeviceProfile().then(show, () => undefined);
    // A new master address saved in the dialog shows here at once.
    const stop = subscribeProfile(show);
    return () => {
      live = false;
      stop();
    };
  }, []);
  return (
    <section className="connection-card" role="region" aria-label={t('corvanto.connection.title')}>
      <h2 className="connection-card__title">{t('corvanto.connection.title')}</h2>
      {/* A master follows nobody: the line is left out rather than naming an empty address. */}
      {address ? <p className="connection-card__lead">{t('corvanto.connection.lead', { address: isolateLtr(address) })}</p> : null}
      <div className="connection-card__actions">
        <button type="button" className="button-outline" onClick={() => setOpen(true)}>{t('corvanto.connection.open')}</button>
        {address ? <ResetButton ungated={false} leave label={t('corvanto.device_reset.leave_button')} /> : null}
      </div>
      {open ? <ConnectionDialog onClose={() => setOpen(false)} /> : null}
    </section>
  );
}
