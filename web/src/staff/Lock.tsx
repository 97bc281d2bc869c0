// What covers a signed-in window left alone: the lock screen (the person's PIN, or someone else)
// and the screensaver (a touch carries on). The page below is inert while covered, so nothing
// typed or tapped reaches it; what was open and half-typed stays as it was.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import markUrl from '../assets/mark.png';
import { useT } from '../i18n/react';
import { NoticeTaps } from '../notify/taps';
import { useVenueSettings } from '../platform/venue-settings';
import { idleProtectionActive, loadIdleSettings, type IdleSettings } from './idle';
import { PinPad } from './PinPad';
import { refusedLine } from './SignIn';
import { PIN_MIN } from './pin';
import { checkPin, readStaff, staffState, useStaffState, type StaffMember } from './state';
import { onEvent, readSettingOrNull, submit } from '../platform/client';
import { commands } from '../generated/bindings';
import { failureText } from '../platform/failure-text';
import { useShellDevice } from '../platform/device';
import { pinProof } from './pin';

const WAKE_EVENTS = ['pointerdown', 'keydown', 'wheel', 'touchstart'] as const;

// Presses on a cover stop there.
const swallow = (event: { preventDefault(): void; stopPropagation(): void }) => {
  event.preventDefault();
  event.stopPropagation();
};
const coverHandlers = { onClick: swallow, onContextMenu: swallow, onPointerDown: (e: { stopPropagation(): void }) => e.stopPropagation() };

function Cover({ image, children, label }: { image: string; children: ReactNode; label: string }) {
  return (
    <div className="staff-cover" role="dialog" aria-modal="true" aria-label={label} {...coverHandlers}>
      <img className="staff-cover__image" src={image || markUrl} alt="" />
      {children}
    </div>
  );
}

export function LockScreen({ coverImage }: { coverImage: string }) {
  const { t } = useT();
  const { staff } = useStaffState();
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [clocking, setClocking] = useState(false);
  const timeclock = useVenueSettings(() => readSettingOrNull('timeclock.enabled'), null);
  const { training } = useShellDevice();
  if (!staff) return null;

  const unlock = async (typed: string) => {
    if (typed.length < PIN_MIN) return;
    setPin('');
    setBusy(true);
    const check = await checkPin(staff.id, typed);
    setBusy(false);
    if (check.verdict === 'match') {
      setError(null);
      staffState.unlock();
    } else {
      setError(check.verdict === 'wrong_pin' ? t('corvanto.login.wrong_pin') : refusedLine(check.error, t));
    }
  };

  if (clocking) return <Cover image={coverImage} label={t('corvanto.timeclock.action')}><TimeClockPanel onClose={() => setClocking(false)} /></Cover>;
  return (
    <Cover image={coverImage} label={t('corvanto.lock.title')}>
      <div className="staff-cover__panel">
        <p className="staff-cover__name">{staff.name}</p>
        <p>{t('corvanto.lock.hint')}</p>
        <PinPad value={pin} onChange={setPin} onSubmit={(typed) => void unlock(typed)} busy={busy} label={t('corvanto.login.pin')} />
        {error ? <p className="sign-in__error" role="alert">{error}</p> : <p className="sign-in__error" />}
        <div className="staff-cover__actions">
          <button type="button" disabled={busy || pin.length < PIN_MIN} onClick={() => void unlock(pin)}>
            {t('corvanto.lock.unlock')}
          </button>
          <button type="button" onClick={() => staffState.logout()}>
            {t('corvanto.lock.someone_else')}
          </button>
          {timeclock === true && !training ? (
            <button type="button" onClick={() => setClocking(true)}>{t('corvanto.timeclock.action')}</button>
          ) : null}
        </div>
      </div>
    </Cover>
  );
}

/**
 * A colleague clocks in or out at a locked terminal: their own PIN, sent in their own name, moves
 * their shift; the person who locked the terminal stays signed in under the lock.
 */
function TimeClockPanel({ onClose }: { onClose: () => void }) {
  const { t } = useT();
  const { deviceId } = useShellDevice();
  const [staff, setStaff] = useState<StaffMember[] | null>(null);
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const [person, setPerson] = useState<StaffMember | null>(null);
  const [pin, setPin] = useState('');
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<{ tone: 'error' | 'ok'; text: string } | null>(null);
  const readOpen = () =>
    void commands.openShifts().then((r) => r.status === 'ok' && setOpen(new Set(r.data.map((s) => s.staffId))), () => undefined);
  useEffect(() => {
    void readStaff().then((r) => setStaff(r.ok ? r.staff.filter((m) => m.active) : []));
    readOpen();
  }, []);
  const send = async (typed: string) => {
    if (!person || typed.length < PIN_MIN) return;
    setPin('');
    setBusy(true);
    const kind = open.has(person.id) ? 'timeclock.clock_out' : 'timeclock.clock_in';
    const result = await submit(kind, { pinProof: await pinProof(typed) }, { deviceId, staffId: person.id });
    setBusy(false);
    if (result.status === 'error') {
      const { title, detail } = failureText(result.error, t);
      setLine({ tone: 'error', text: detail || title });
      return;
    }
    setLine({ tone: 'ok', text: t(kind === 'timeclock.clock_in' ? 'corvanto.timeclock.in_done' : 'corvanto.timeclock.out_done', { name: person.name }) });
    setPerson(null);
    readOpen();
  };
  return (
    <div className="staff-cover__panel">
      <p className="staff-cover__name">{t('corvanto.timeclock.action')}</p>
      {person ? (
        <>
          <p>{t(open.has(person.id) ? 'corvanto.timeclock.pin_out' : 'corvanto.timeclock.pin_in', { name: person.name })}</p>
          <PinPad value={pin} onChange={setPin} onSubmit={(typed) => void send(typed)} busy={busy} label={t('corvanto.login.pin')} />
          <div className="staff-cover__actions">
            <button type="button" disabled={busy || pin.length < PIN_MIN} onClick={() => void send(pin)}>
              {t(open.has(person.id) ? 'corvanto.timeclock.clock_out' : 'corvanto.timeclock.clock_in')}
            </button>
            <button type="button" onClick={() => { setPerson(null); setPin(''); }}>{t('corvanto.timeclock.back')}</button>
          </div>
        </>
      ) : (
        <ul className="sign-in__roster" aria-label={t('corvanto.timeclock.who')}>
          {(staff ?? []).map((m) => (
            <li key={m.id}>
              <button type="button" onClick={() => { setLine(null); setPerson(m); }}>
                {m.name}{open.has(m.id) ? ` · ${t('corvanto.timeclock.in_now')}` : ''}
              </button>
            </li>
          ))}
        </ul>
      )}
      {line ? <p className={line.tone === 'error' ? 'sign-in__error' : undefined} role={line.tone === 'error' ? 'alert' : 'status'}>{line.text}</p> : <p className="sign-in__error" />}
      <div className="staff-cover__actions">
        <button type="button" onClick={onClose}>{t('corvanto.timeclock.close')}</button>
      </div>
    </div>
  );
}

function Clock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  return <p className="staff-cover__clock">{now.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })}</p>;
}

export function Screensaver({ coverImage, onWake }: { coverImage: string; onWake: () => void }) {
  const { t } = useT();
  // The press or key that wakes the terminal is taken here and reaches nothing below.
  useEffect(() => {
    const wake = (event: Event) => {
      swallow(event);
      onWake();
    };
    for (const name of ['keydown', 'pointerdown', 'touchstart'] as const) window.addEventListener(name, wake, { capture: true });
    return () => {
      for (const name of ['keydown', 'pointerdown', 'touchstart'] as const) window.removeEventListener(name, wake, { capture: true });
    };
  }, [onWake]);
  return (
    <Cover image={coverImage} label={t('corvanto.lock.screensaver_wake')}>
      <Clock />
      <p>{t('corvanto.lock.screensaver_wake')}</p>
    </Cover>
  );
}

/** The venue's idle settings, read at start and again on every "config.updated"; null until known. */
export function useIdleSettings(): IdleSettings | null {
  return useVenueSettings<IdleSettings | null>(loadIdleSettings, null);
}

/**
 * One idle timer: restarted by every press, key, wheel or touch and by every change of the
 * person, the settings or the lock; not running while covered.
 */
export function useIdleTimer(settings: IdleSettings | null, covered: boolean, onIdle: () => void): void {
  const { staff } = useStaffState();
  const idle = useRef(onIdle);
  idle.current = onIdle;
  useEffect(() => {
    if (!staff || !settings || !idleProtectionActive(settings) || settings.afterMinutes === null) return;
    const delay = settings.afterMinutes * 60_000;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const restart = () => {
      clearTimeout(timer);
      timer = covered ? undefined : setTimeout(() => idle.current(), delay);
    };
    restart();
    for (const name of WAKE_EVENTS) window.addEventListener(name, restart, { passive: true });
    return () => {
      clearTimeout(timer);
      for (const name of WAKE_EVENTS) window.removeEventListener(name, restart);
    };
  }, [staff, settings, covered]);
}

/** The signed-in work area with its idle protection, the permission refresh and the routing of notification taps. */
export function SignedIn({ children }: { children: ReactNode }) {
  const { locked } = useStaffState();
  const settings = useIdleSettings();
  const [saver, setSaver] = useState(false);
  const covered = locked || saver;
  useIdleTimer(settings, covered, () => (settings?.mode === 'screensaver' ? setSaver(true) : staffState.lock()));

  // Permissions follow the venue's changes.
  useEffect(
    () =>
      onEvent(['config.updated', 'staff.updated'], () => void staffState.refreshPermissions(), () => void staffState.refreshPermissions()),
    [],
  );

  const page = useRef<HTMLDivElement>(null);
  useEffect(() => {
    page.current?.toggleAttribute('inert', covered);
  }, [covered]);

  const image = settings?.coverImage ?? '';
  return (
    <>
      <NoticeTaps />
      <div ref={page} className="staff-work">
        {children}
      </div>
      {locked ? <LockScreen coverImage={image} /> : saver ? <Screensaver coverImage={image} onWake={() => setSaver(false)} /> : null}
    </>
  );
}
