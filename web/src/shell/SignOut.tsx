// The time-clock button and the sign-out flow: a person still clocked in is asked first, then
// open orders they serve are offered for handing over, and only then are they signed out.
import { useState } from 'react';

import { formatDateTime, formatTimeOnly, venueDateOf } from '../format/dates';
import { commands } from '../generated/bindings';
import type { SubmitOutcome } from '../generated/records';
import { translate } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { staffState, useStaffState } from '../staff/state';
import { TillDialog } from '../ui/Dialog';
import { useCommandSubmit, type Submit } from '../staff/commands';
import { showToast } from '../platform/toasts';
import type { OpenShift } from './data';
import { HandoverDialog } from '../order/HandoverDialog';
import { Layered } from './layer';

const nothingToReread = async () => undefined;
export const useShellSubmit = (deviceId: string | null) => useCommandSubmit(deviceId, nothingToReread);

/** Today's clock time, or the date and time for an earlier day. */
export const sinceText = (instant: string) => (venueDateOf(instant) === venueDateOf(new Date()) ? formatTimeOnly(instant) : formatDateTime(instant));

function durationText(minutes: number): string {
  const [hours, mins] = [Math.floor(minutes / 60), minutes % 60];
  if (hours === 0) return translate('corvanto.timeclock.minutes', { mins });
  return mins === 0 ? translate('corvanto.timeclock.hours', { hours }) : translate('corvanto.timeclock.hours_minutes', { hours, mins });
}

/** The toast of a clock-in or clock-out, from the event the engine answered with. */
function clockToast(outcome: SubmitOutcome): void {
  const event = outcome.events[0];
  if (event?.type !== 'timeclock.clocked_in' && event?.type !== 'timeclock.clocked_out') return;
  const at = event.payload.at;
  const title =
    event.type === 'timeclock.clocked_out'
      ? translate('corvanto.timeclock.clocked_out', { time: formatTimeOnly(at), duration: durationText(event.payload.minutes) })
      : translate('corvanto.timeclock.clocked_in', { time: formatTimeOnly(at) });
  showToast({ tone: 'info', title, detail: null });
}

async function clock(submit: Submit, kind: 'timeclock.clock_in' | 'timeclock.clock_out'): Promise<boolean> {
  const outcome = await submit(kind, {});
  if (outcome) clockToast(outcome);
  return outcome !== null;
}

export function TimeClockButton({ shift, submit, folded }: { shift: OpenShift | null; submit: Submit; folded: boolean }) {
  const { t } = useT();
  const [busy, setBusy] = useState(false);
  const label = t(shift ? 'corvanto.timeclock.clock_out' : 'corvanto.timeclock.clock_in');
  const tap = async () => {
    setBusy(true);
    await clock(submit, shift ? 'timeclock.clock_out' : 'timeclock.clock_in');
    setBusy(false);
  };
  return (
    <div className="rail__timeclock">
      <button type="button" className="rail__button" disabled={busy} aria-label={label} title={folded ? label : undefined} onClick={() => void tap()}>
        {folded ? (shift ? <span className="rail__dot" aria-hidden="true" /> : '⏱') : label}
      </button>
      {shift && !folded ? <small className="rail__since">{t('corvanto.timeclock.since', { when: sinceText(shift.clockedInAt) })}</small> : null}
    </div>
  );
}

type Step = 'idle' | 'clocked-in' | 'handover';

export function SignOutButton({ shift, submit }: { shift: OpenShift | null | undefined; submit: Submit }) {
  const { t } = useT();
  const { staff } = useStaffState();
  const [step, setStep] = useState<Step>('idle');
  const [busy, setBusy] = useState(false);
  if (!staff) return null;

  const signOut = () => {
    setStep('idle');
    staffState.logout();
  };
  // Open orders this person serves are offered for handing over; a failed read signs out as asked.
  const afterClock = async () => {
    const orders = await commands.listOrders({ businessDate: null, openOnly: true }).catch(() => null);
    const serving = orders?.status === 'ok' && orders.data.some((row) => row.status === 'open' && row.servedByStaffId === staff.id);
    if (serving) setStep('handover');
    else signOut();
  };
  const start = () => {
    if (shift) setStep('clocked-in');
    else void afterClock();
  };
  const clockOutToo = async () => {
    setBusy(true);
    const done = await clock(submit, 'timeclock.clock_out');
    setBusy(false);
    if (done) await afterClock();
  };

  const dialog =
    step === 'clocked-in' && shift ? (
        <TillDialog
          title={t('corvanto.timeclock.still_in_title')}
          onClose={() => setStep('idle')}
          footer={
            <>
              <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => void afterClock()}>
                {t('corvanto.timeclock.just_sign_out')}
              </button>
              <button type="button" className="till-button till-button--primary" disabled={busy} onClick={() => void clockOutToo()}>
                {busy ? t('corvanto.order.working') : t('corvanto.timeclock.clock_out_too')}
              </button>
            </>
          }
        >
          <p>{t('corvanto.timeclock.still_in_body', { when: sinceText(shift.clockedInAt) })}</p>
        </TillDialog>
      ) : step === 'handover' ? (
        <HandoverDialog
          from={staff}
          submit={submit}
          onDone={signOut}
          onClose={() => setStep('idle')}
          extra={
            <button type="button" className="till-button till-button--outline" onClick={signOut}>
              {t('corvanto.handover.logout_anyway')}
            </button>
          }
        />
      ) : null;
  return (
    <>
      <button type="button" className="rail__button rail__sign-out" onClick={start}>
        {t('corvanto.shell.log_out')}
      </button>
      <Layered>{dialog}</Layered>
    </>
  );
}
