// Over the master's screens: a device asking to join without a code. Staff let it in or refuse
// it here; with nobody signed in, someone who may manage devices lets it in with their PIN.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import { commands } from '../generated/bindings';
import type { JoinRequestView, StaffView } from '../generated/records';
import { listen } from '../events';
import { shortFingerprint } from '../connection/fingerprint';
import { isolateLtr, translate } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { raiseAlert } from '../notify/alerts';
import { failureText } from '../platform/failure-text';
import { showToast } from '../platform/toasts';
import { pinProof } from '../staff/pin';
import { useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { NumericKeypad } from '../ui/NumericKeypad';
import { Toasts } from '../ui/Toasts';
import './join-prompt.css';

const TITLED_ROLES = ['terminal', 'kds', 'display', 'kiosk'];

export const requestTitleKey = (role: string) => `corvanto.devices.join_request_${TITLED_ROLES.includes(role) ? role : 'terminal'}`;

type Approver = { people: StaffView[]; chosen: StaffView | null; pin: string };

export function JoinPrompt() {
  const { t } = useT();
  const { staff } = useStaffState();
  const [requests, setRequests] = useState<JoinRequestView[]>([]);
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(new Set());
  const [personal, setPersonal] = useState<Record<string, boolean>>({});
  const [approver, setApprover] = useState<Approver | null>(null);
  const [running, setRunning] = useState<'allow' | 'refuse' | null>(null);
  const notified = useRef(new Set<string>());
  const mounted = useRef(true);

  const read = () =>
    commands.pendingJoinRequests().then(
      (list) => {
        if (!mounted.current || !Array.isArray(list)) return;
        setRequests(list);
        for (const request of list) {
          if (notified.current.has(request.id)) continue;
          notified.current.add(request.id);
          void raiseAlert({ key: `join:${request.id}`, kind: 'join', title: translate('corvanto.notify.join_title', { name: request.deviceName }), body: translate('corvanto.notify.join_public') });
        }
      },
      () => undefined,
    );
  useEffect(() => {
    mounted.current = true;
    void read();
    const stop = listen('corvanto://join-requests', () => void read());
    return () => {
      mounted.current = false;
      stop();
    };
  }, []);

  const waiting = requests.filter((r) => !dismissed.has(r.id));
  const request = waiting[0];
  // The sign-in screen shows no toasts of its own: the prompt's answers need somewhere to appear.
  const toasts = staff ? null : <Toasts />;
  if (!request) return toasts;
  const isTerminal = request.role === 'terminal' || !TITLED_ROLES.includes(request.role);
  const chosenPersonal = personal[request.id] ?? request.formFactor === 'phone';
  const title = t(requestTitleKey(request.role), { name: request.deviceName });

  const answer = async (allow: boolean, actor: string) => {
    setRunning(allow ? 'allow' : 'refuse');
    try {
      const result = await commands.answerJoinRequest({ requestId: request.id, allow, personal: allow && isTerminal ? chosenPersonal : null, actorStaffId: actor });
      setApprover(null);
      if (result.status === 'ok') {
        if (allow) showToast({ tone: 'success', title: t('corvanto.devices.join_request_allowed', { name: request.deviceName }) });
      } else {
        const { title: failed, detail } = failureText(result.error, translate, 'settings');
        showToast({ tone: 'error', title: failed, detail });
      }
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      if (mounted.current) setRunning(null);
      await read();
    }
  };
  const allow = async () => {
    if (staff) return answer(true, staff.id);
    const holding = await commands.getStaffHolding({ permission: 'devices.write', exceptStaffId: null });
    const people = holding.status === 'ok' ? holding.data.filter((p) => p.active && p.hasPin) : [];
    setApprover({ people, chosen: people.length === 1 ? people[0] ?? null : null, pin: '' });
  };
  const submitPin = async () => {
    if (!approver?.chosen || approver.pin === '' || running) return;
    const chosen = approver.chosen;
    setRunning('allow');
    const verdict = await commands.verifyStaffPin({ staffId: chosen.id, pinProof: await pinProof(approver.pin) });
    setRunning(null);
    if (verdict.status === 'ok' && verdict.data === 'accepted') return answer(true, chosen.id);
    setApprover((a) => (a ? { ...a, pin: '' } : a));
    if (verdict.status === 'error' && typeof verdict.error !== 'string' && verdict.error.kind === 'rejected') {
      showToast({ tone: 'error', title: t('corvanto.login.pin_refused'), detail: verdict.error.rejection.message });
    } else {
      showToast({ tone: 'error', title: t('corvanto.login.wrong_pin') });
    }
  };
  const close = () => {
    if (running) return;
    setApprover(null);
    setDismissed((d) => new Set([...d, request.id]));
  };
  const working = (which: 'allow' | 'refuse', label: string) => (running === which ? t('common.working') : label);

  // Who approves and their PIN, or the request itself: one dialog, its body and acts by the step.
  let footer: ReactNode;
  let body: ReactNode;
  if (approver) {
    const { people, chosen, pin } = approver;
    footer = (
      <>
        <button type="button" className="button-outline" disabled={running !== null} onClick={() => setApprover(null)}>{t('common.back')}</button>
        {chosen ? (
          <button type="button" className="button-primary" disabled={running !== null || pin === ''} onClick={() => void submitPin()}>
            {working('allow', t('corvanto.devices.join_request_allow'))}
          </button>
        ) : null}
      </>
    );
    body = (
      people.length === 0 ? (
        <p>{t('corvanto.devices.join_request_no_approver')}</p>
      ) : !chosen ? (
        <>
          <p>{t('corvanto.devices.join_request_who_approves')}</p>
          <div className="join-prompt__people">
            {people.map((p) => (
              <button key={p.id} type="button" className="button-outline" onClick={() => setApprover({ ...approver, chosen: p })}>{p.name}</button>
            ))}
          </div>
        </>
      ) : (
        <>
          <p>{t('corvanto.devices.join_request_approver_pin', { name: chosen.name })}</p>
          <p className="join-prompt__dots" aria-live="polite">{pin === '' ? '—' : '•'.repeat(pin.length)}</p>
          <NumericKeypad value={pin} onChange={(next) => setApprover({ ...approver, pin: next })} onDone={() => void submitPin()} doneDisabled={pin === '' || running !== null} hideActions />
        </>
      )
    );
  } else {
    footer = (
      <>
        <button type="button" className="button-outline" disabled={running !== null} onClick={() => void answer(false, staff?.id ?? '')}>
          {working('refuse', t('corvanto.devices.join_request_refuse'))}
        </button>
        <button type="button" className="button-primary" disabled={running !== null} onClick={() => void allow()}>
          {working('allow', t('corvanto.devices.join_request_allow'))}
        </button>
      </>
    );
    body = (
      <>
        <p>{t('corvanto.devices.join_request_check')}</p>
        <p className="join-prompt__fingerprint" aria-label={t('corvanto.devices.join_request_check')}>{shortFingerprint(request.certSha256)}</p>
        {request.address ? <p>{t('corvanto.devices.join_request_from', { address: isolateLtr(request.address) })}</p> : null}
        {request.rejoining ? <p>{t('corvanto.devices.join_request_rejoining')}</p> : null}
        {isTerminal ? (
          <fieldset className="join-prompt__use">
            <legend>{t('corvanto.devices.use_heading')}</legend>
            {[true, false].map((one) => (
              <label key={String(one)}>
                <input type="radio" name={`use-${request.id}`} checked={chosenPersonal === one} onChange={() => setPersonal((p) => ({ ...p, [request.id]: one }))} />
                <span>{one ? t('corvanto.devices.use_personal') : t('corvanto.devices.use_shared')}</span>
                <span className="join-prompt__hint">{one ? t('corvanto.devices.use_personal_hint') : t('corvanto.devices.use_shared_hint')}</span>
              </label>
            ))}
          </fieldset>
        ) : null}
        {waiting.length > 1 ? <p>{t('corvanto.devices.join_request_more', { count: waiting.length - 1 })}</p> : null}
      </>
    );
  }
  return (
    <>
      {toasts}
      <TillDialog title={title} onClose={close} footer={footer}>
        {body}
      </TillDialog>
    </>
  );
}
