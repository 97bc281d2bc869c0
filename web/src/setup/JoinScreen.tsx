// A device without a profile joins an existing venue: by the master's address and a pairing
// code, or by finding the master on the network and asking to join; then it is named.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

import { commands, type CommandError } from '../generated/bindings';
import type { DiscoveredMaster } from '../generated/records';
import { withDefaultPort } from '../connection/diagnosis';
import { shortFingerprint } from '../connection/fingerprint';
import { translate } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { failureText } from '../platform/failure-text';
import { isObject, member } from '../platform/guards';
import { showToast } from '../platform/toasts';
import { product } from '../skin/product';
import { TillDialog } from '../ui/Dialog';
import { Toasts } from '../ui/Toasts';
import { introSeen, markIntroSeen } from './intro';
import { IntroFilm } from './IntroFilm';
import { expectedFingerprint, joinRefusalKey, masterUrlOf, readScan } from './join-rules';
import './join.css';

const S = 'corvanto.setup.';
const ROLES = ['terminal', 'kds', 'display', 'kiosk'] as const;
type Role = (typeof ROLES)[number];
type Probe = { address: string; fingerprint: string | null } | 'failed' | null;
type Pending = { host: string; venue: string; fingerprint: string; requestId: string };
type Joined = { profile: Record<string, unknown>; venueName: string; rejoined: boolean; role: string; name: string };

function storageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

function showFailure(error: CommandError) {
  const { title, detail } = failureText(error, translate, 'settings');
  showToast({ tone: 'error', title, detail });
}

export function JoinScreen({ onDone, onCancel, phone = false }: { onDone: (profile: unknown) => void; onCancel?: () => void; phone?: boolean }) {
  const { t } = useT();
  const [role, setRole] = useState<Role>('terminal');
  const [address, setAddress] = useState('');
  const [code, setCode] = useState('');
  const [name, setName] = useState('');
  const [suggested, setSuggested] = useState<string | null>(null);
  const [probe, setProbe] = useState<Probe>(null);
  const [scanned, setScanned] = useState<{ address: string; fingerprint: string } | null>(null);
  const [found, setFound] = useState<DiscoveredMaster[] | null>(null);
  const [selected, setSelected] = useState<DiscoveredMaster | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [joined, setJoined] = useState<Joined | null>(null);
  const [busy, setBusy] = useState(false);
  const [discovering, setDiscovering] = useState(false);
  const polling = useRef<Pending | null>(null);
  // A phone or tablet starts on the camera; every other device on the form.
  const [camera, setCamera] = useState(false);
  const [qrView, setQrView] = useState(false);
  const [sheet, setSheet] = useState<'scan' | 'how' | null>(null);
  const [film, setFilm] = useState(() => onCancel === undefined && !introSeen(storageOrNull()));

  useEffect(() => {
    commands.hostPlatform().then(
      (platform) => {
        if (platform !== 'android' && platform !== 'ios') return;
        setCamera(true);
        setQrView(true);
      },
      () => undefined,
    );
  }, []);
  useEffect(() => {
    commands.thisDeviceModel().then((model) => typeof model === 'string' && model.trim() !== '' && setSuggested(model.trim()), () => undefined);
  }, []);

  const roleLabel = t(`corvanto.devices.role_${role}`);
  const chosenName = () => name.trim() || suggested || roleLabel;

  const runProbe = async (typed: string): Promise<Probe> => {
    const trimmed = typed.trim();
    if (trimmed === '') return null;
    const ask = () => commands.probeMaster({ masterUrl: withDefaultPort(trimmed) });
    let answer = await ask().catch(() => null);
    if (!answer || answer.status === 'error') {
      await new Promise((resolve) => setTimeout(resolve, 1500));
      answer = await ask().catch(() => null);
    }
    const result: Probe = answer && answer.status === 'ok' ? { address: trimmed, fingerprint: answer.data.certSha256 } : 'failed';
    setProbe(result);
    return result;
  };

  const join = async (at: string, withCode: string, deviceName: string, pinned: string | null) => {
    if (busy) return;
    setBusy(true);
    try {
      const result = await commands.setupReplica({
        masterUrl: masterUrlOf(at.trim()), code: withCode.trim(), deviceName, role, formFactor: phone ? 'phone' : null, expectedCertSha256: pinned,
      });
      if (result.status === 'ok') {
        const outcome: unknown = result.data;
        const profile = member(outcome, 'profile');
        const shown = isObject(profile) ? profile : {};
        setJoined({
          profile: shown, venueName: textOf(member(outcome, 'venueName')), rejoined: member(outcome, 'rejoined') === true,
          role: textOf(shown.role) || role, name: textOf(shown.deviceName) || deviceName,
        });
        return;
      }
      if (probe === 'failed') void runProbe(at);
      const key = joinRefusalKey(result.error, pinned !== null);
      if (key) showToast({ tone: 'error', title: t(key) });
      else showFailure(result.error);
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      setBusy(false);
    }
  };
  const joinTyped = () => {
    if (busy || address.trim() === '' || code.trim() === '' || name.trim() === '') return;
    void join(address, code, name.trim(), expectedFingerprint(scanned));
  };

  /** What a scanner hands over: an error text to show, or null once the join has started. */
  const scan = async (text: string): Promise<string | null> => {
    const result = await readScan(text, (masterUrl) => commands.probeMaster({ masterUrl }));
    if ('error' in result) return t(result.error, { product: product.name });
    setSheet(null);
    setAddress(result.address);
    setCode(result.code);
    setProbe({ address: result.address, fingerprint: result.fingerprint });
    setScanned({ address: result.address, fingerprint: result.fingerprint });
    const deviceName = chosenName();
    if (name.trim() === '') setName(deviceName);
    void join(result.address, result.code, deviceName, result.fingerprint);
    return null;
  };
  // The platform's scanner (or a test standing in for it) hands decoded texts to this screen.
  useEffect(() => {
    const onScan = (event: Event) => {
      if (event instanceof CustomEvent && typeof event.detail === 'string') void scan(event.detail).then((error) => error && showToast({ tone: 'error', title: error }));
    };
    window.addEventListener('corvanto:scanned', onScan);
    return () => window.removeEventListener('corvanto:scanned', onScan);
  });

  const discover = async () => {
    setDiscovering(true);
    try {
      const list = await commands.discoverMasters({ timeoutMs: 2500 });
      const masters = Array.isArray(list) ? list : [];
      setFound(masters);
      const only = masters.length === 1 ? masters[0] : undefined;
      if (only) setAddress(`${only.host}:${only.port}`);
    } catch (failure) {
      setFound([]);
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      setDiscovering(false);
    }
  };
  const pick = (master: DiscoveredMaster) => {
    setSelected(master);
    const at = `${master.host}:${master.port}`;
    setAddress(at);
    void runProbe(at);
  };
  const ask = async () => {
    if (!selected || busy || probe === 'failed' || !probe?.fingerprint) return;
    const host = `${selected.host}:${selected.port}`;
    const deviceName = chosenName();
    if (name.trim() === '') setName(deviceName);
    setBusy(true);
    try {
      const result = await commands.requestToJoin({ masterUrl: masterUrlOf(host), deviceName, role, formFactor: phone ? 'phone' : null, expectedCertSha256: probe.fingerprint });
      if (result.status === 'error') {
        if (typeof result.error !== 'string' && result.error.kind === 'rejected') showFailure(result.error);
        else showToast({ tone: 'error', title: t(`${S}ask_unreachable`) });
        return;
      }
      const answer: unknown = result.data;
      const waiting = { host, venue: selected.venue, fingerprint: textOf(member(answer, 'certSha256')) || probe.fingerprint, requestId: textOf(member(answer, 'requestId')) };
      polling.current = waiting;
      setPending(waiting);
    } catch {
      showToast({ tone: 'error', title: t(`${S}ask_unreachable`) });
    } finally {
      setBusy(false);
    }
  };
  useEffect(() => {
    if (!pending) return;
    const timer = window.setInterval(() => {
      void commands.joinRequestStatus({ masterUrl: masterUrlOf(pending.host), requestId: pending.requestId, expectedCertSha256: pending.fingerprint }).then(
        (result) => {
          // A cancelled wait ignores a late answer.
          if (polling.current !== pending || result.status !== 'ok') return;
          const status = member(result.data, 'status');
          if (status === 'pending') return;
          polling.current = null;
          setPending(null);
          if (status === 'approved') void join(pending.host, textOf(member(result.data, 'grant')), name.trim() || chosenName(), pending.fingerprint);
          else showToast({ tone: 'error', title: t(status === 'refused' ? `${S}ask_refused` : `${S}ask_expired`) });
        },
        () => undefined,
      );
    }, 2000);
    return () => window.clearInterval(timer);
  }, [pending]);

  if (film) {
    return (
      <IntroFilm
        onFinished={() => {
          markIntroSeen(storageOrNull());
          setFilm(false);
        }}
      />
    );
  }
  if (joined) return <JoinedView joined={joined} onDone={onDone} />;
  if (pending) {
    return (
      <main className="join-screen">
        <h1>{t(`${S}ask_waiting_title`, { venue: pending.venue })}</h1>
        <p>{t(`${S}ask_waiting_body`)}</p>
        <p className="join-screen__fingerprint">{shortFingerprint(pending.fingerprint)}</p>
        <p role="status">{t(`${S}ask_waiting_hint`)}</p>
        <button type="button" className="button-outline" onClick={() => { polling.current = null; setPending(null); }}>{t('common.cancel')}</button>
        <Toasts />
      </main>
    );
  }
  const roleChoice = phone ? null : (
    <fieldset className="join-screen__roles">
      <legend>{t(`${S}role_label`)}</legend>
      {ROLES.map((r) => (
        <label key={r}>
          <input
            type="radio"
            name="join-role"
            checked={role === r}
            onChange={() => {
              setRole(r);
              if (r === 'kiosk' && name.trim() === '') setName(t(`${S}kiosk_default_name`));
            }}
          />
          <strong>{t(`corvanto.devices.role_${r}`)}</strong>
          <span className="join-screen__hint">{t(`${S}${r}_option`)}</span>
        </label>
      ))}
    </fieldset>
  );
  if (qrView) {
    return (
      <main className="join-screen join-screen--qr">
        <p className="join-screen__subtitle">{t(`${S}subtitle`)}</p>
        <h1>{t(`${S}join_title`)}</h1>
        {busy ? <p role="status">{t(`${S}qr_joining`)}</p> : null}
        {role === 'terminal' ? null : roleChoice}
        <button type="button" className="button-primary join-screen__big" disabled={busy} onClick={() => setSheet('scan')}>{t(`${S}qr_scan`)}</button>
        <button type="button" className="button-outline" onClick={() => setSheet('how')}>{t(`${S}how_to_connect`)}</button>
        <button type="button" className="button-link" onClick={() => setQrView(false)}>{t(`${S}other_ways`)}</button>
        {onCancel ? (
          <button type="button" className="button-outline" onClick={onCancel}>{t('common.back')}</button>
        ) : (
          <div className="join-screen__product">
            <p>{t(`${S}no_computer`, { product: product.name })}</p>
            <button type="button" className="button-outline" onClick={() => window.open(`https://${product.site}`, '_blank', 'noopener')}>{product.site}</button>
            <button type="button" className="button-link" onClick={() => setFilm(true)}>{t(`${S}what_is`, { product: product.name })}</button>
          </div>
        )}
        {sheet === 'scan' ? (
          <TillDialog title={t(`${S}qr_scan`)} onClose={() => setSheet(null)} footer={<button type="button" className="button-outline" onClick={() => setSheet(null)}>{t('common.cancel')}</button>}>
            {/* The platform's camera scanner draws here and hands each decoded text to this screen. */}
            <div className="join-screen__camera" data-scanner="pairing" aria-hidden="true" />
            <p>{t(`${S}qr_hint`)}</p>
          </TillDialog>
        ) : null}
        {sheet === 'how' ? (
          <TillDialog title={t(`${S}how_title`)} onClose={() => setSheet(null)} footer={<button type="button" className="button-primary" onClick={() => setSheet(null)}>{t('common.done')}</button>}>
            <ol>
              {[1, 2, 3].map((n) => <li key={n}>{t(`${S}how_step_${n}`, { product: product.name })}</li>)}
            </ol>
            <p className="join-screen__hint">{t(`${S}same_network`)}</p>
          </TillDialog>
        ) : null}
        <Toasts />
      </main>
    );
  }
  const probeLine =
    probe === 'failed'
      ? t(`${S}probe_failed`)
      : probe && probe.address === address.trim()
        ? probe.fingerprint
          ? t(`${S}probe_fingerprint`, { fingerprint: shortFingerprint(probe.fingerprint) })
          : t(`${S}probe_no_fingerprint`)
        : null;
  const canJoin = !busy && address.trim() !== '' && code.trim() !== '' && name.trim() !== '';
  const onEnter = (e: KeyboardEvent) => e.key === 'Enter' && joinTyped();
  return (
    <main className="join-screen">
      <p className="join-screen__subtitle">{t(`${S}subtitle`)}</p>
      <h1>{t(`${S}join_title`)}</h1>
      {roleChoice}
      <p className="join-screen__hint">{t(`${S}same_network`)}</p>
      <section className="join-screen__find">
        <button type="button" className="button-outline" disabled={discovering} onClick={() => void discover()}>{discovering ? t(`${S}scanning`) : t(`${S}scan`)}</button>
        {discovering ? <p className="join-screen__hint">{t(`${S}scanning_hint`)}</p> : null}
        {found && found.length === 0 ? <p>{t(`${S}none_found`)}</p> : null}
        {found && found.length > 0 ? (
          <ul className="join-screen__found">
            {found.map((m) => (
              <li key={`${m.deviceId}-${m.host}-${m.port}`}>
                <button type="button" className="button-outline" aria-pressed={selected === m} onClick={() => pick(m)}>
                  {m.venue} <bdi dir="ltr">{`${m.host}:${m.port}`}</bdi> · {t(`${S}epoch`, { epoch: m.epoch })}
                </button>
              </li>
            ))}
          </ul>
        ) : null}
        {selected && probe && probe !== 'failed' && probe.fingerprint && probe.address === `${selected.host}:${selected.port}` ? (
          <div>
            <button type="button" className="button-outline" disabled={busy} onClick={() => void ask()}>{t(`${S}ask_button`)}</button>
            <p className="join-screen__hint">{t(`${S}ask_hint`)}</p>
          </div>
        ) : null}
      </section>
      <label className="join-screen__field">
        {t(`${S}master_address_label`)}
        <input type="text" value={address} placeholder={t(`${S}master_address_placeholder`)} onChange={(e) => setAddress(e.target.value)} onBlur={() => void runProbe(address)} onKeyDown={onEnter} />
      </label>
      {probeLine ? <p className="join-screen__probe" role="status">{probeLine}</p> : null}
      <label className="join-screen__field">
        {t(`${S}pairing_code_label`)}
        <input type="text" inputMode="numeric" value={code} placeholder={t(`${S}pairing_code_placeholder`)} onChange={(e) => setCode(e.target.value)} onKeyDown={onEnter} />
      </label>
      <p className="join-screen__hint">{t(`${S}pairing_where`)}</p>
      <label className="join-screen__field">
        {role === 'terminal' ? t(`${S}device_name_label`) : t(`${S}screen_name_label`)}
        <input
          type="text"
          value={name}
          placeholder={role === 'terminal' ? t(`${S}device_name_placeholder`) : t(`${S}screen_name_placeholder`)}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={onEnter}
        />
      </label>
      <div className="join-screen__buttons">
        {camera ? (
          <button type="button" className="button-outline" onClick={() => setQrView(true)}>{t('common.back')}</button>
        ) : onCancel ? (
          <button type="button" className="button-outline" onClick={onCancel}>{t('common.back')}</button>
        ) : null}
        <button type="button" className="button-primary" disabled={!canJoin} onClick={joinTyped}>{busy ? t('common.working') : t(`${S}join`)}</button>
      </div>
      <Toasts />
    </main>
  );
}

function JoinedView({ joined, onDone }: { joined: Joined; onDone: (profile: unknown) => void }) {
  const { t } = useT();
  const [saved, setSaved] = useState(joined.name);
  const [name, setName] = useState(joined.name);
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();
  const changed = trimmed !== '' && trimmed !== saved;
  const save = async (): Promise<boolean> => {
    if (!changed) return true;
    setBusy(true);
    try {
      const result = await commands.renameThisDevice({ name: trimmed });
      if (result.status === 'ok') {
        setSaved(trimmed);
        return true;
      }
      showToast({ tone: 'error', title: typeof result.error === 'string' ? result.error : result.error.kind === 'rejected' ? result.error.rejection.message : result.error.message });
      return false;
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
      return false;
    } finally {
      setBusy(false);
    }
  };
  const role = ['terminal', 'kds', 'display', 'kiosk'].includes(joined.role) ? joined.role : 'terminal';
  return (
    <main className="join-screen">
      <h1>{t(`${S}joined_title`, { venue: joined.venueName })}</h1>
      <p>{joined.rejoined ? t(`${S}joined_back`) : t(`${S}joined_as_${role}`)}</p>
      <label className="join-screen__field">
        {t(`${S}joined_name_label`)}
        <input type="text" value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <p className="join-screen__hint">{t(`${S}joined_name_hint`)}</p>
      <div className="join-screen__buttons">
        {changed ? <button type="button" className="button-outline" disabled={busy} onClick={() => void save()}>{t('common.save')}</button> : null}
        <button
          type="button"
          className="button-primary"
          disabled={busy}
          onClick={() => void save().then((ok) => ok && onDone({ ...joined.profile, deviceName: changed ? trimmed : saved }))}
        >
          {t(`${S}joined_continue`)}
        </button>
      </div>
      <Toasts />
    </main>
  );
}
