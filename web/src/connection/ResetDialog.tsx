// The one dialog that wipes this device or takes it out of the venue: it says what is lost, asks a
// manager's PIN where the device's policy wants one, then leaves the venue or resets the device.
import { useEffect, useState } from 'react';

import { commands, type CommandError } from '../generated/bindings';
import type { StaffView } from '../generated/records';
import { useT } from '../i18n/react';
import { showToast } from '../platform/toasts';
import { pinProof, PIN_MIN } from '../staff/pin';
import { TillDialog } from '../ui/Dialog';
import { NumericKeypad } from '../ui/NumericKeypad';

type Rule = 'confirm' | 'manager' | 'master';
const R = 'corvanto.device_reset.';

/** The leave rule in force: "manager" holds only on a terminal, anything unread is "confirm". */
export function leaveRule(policyLeave: unknown, role: string | null): Rule {
  const rule = policyLeave === 'manager' || policyLeave === 'master' ? policyLeave : 'confirm';
  return rule === 'manager' && role !== 'terminal' ? 'confirm' : rule;
}

export function refusalText(error: CommandError, t: (key: string) => string): string {
  if (typeof error !== 'string' && error.kind === 'rejected') {
    if (error.rejection.code === 'APPROVAL_REQUIRED') return t(`${R}leave_refused`);
    if (error.rejection.code === 'FORBIDDEN') return t(`${R}leave_on_master`);
    return error.rejection.message;
  }
  return typeof error === 'string' ? error : error.message;
}

type Facts = { master: boolean; rule: Rule; managers: StaffView[] };

async function readFacts(ungated: boolean): Promise<Facts> {
  const profile = await commands.getDeviceProfile().catch(() => null);
  const role = profile?.role ?? null;
  const master = role === 'master';
  if (ungated || master) return { master, rule: 'confirm', managers: [] };
  const policy = await commands.thisDevicePolicy().catch(() => null);
  const rule = leaveRule(policy?.status === 'ok' ? policy.data.leave : null, role);
  if (rule !== 'manager') return { master, rule, managers: [] };
  const holding = await commands.getStaffHolding({ permission: 'devices.write', exceptStaffId: null }).catch(() => null);
  return { master, rule, managers: holding?.status === 'ok' ? holding.data : [] };
}

export function ResetDialog({ ungated, leave, heldOrders = 0, onClose }: { ungated: boolean; leave: boolean; heldOrders?: number; onClose: () => void }) {
  const { t } = useT();
  const [facts, setFacts] = useState<Facts | null>(null);
  const [picked, setPicked] = useState<StaffView | null>(null);
  const [pin, setPin] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    void readFacts(ungated).then((f) => live && setFacts(f));
    return () => {
      live = false;
    };
  }, [ungated]);

  const close = () => !busy && onClose();
  const confirm = async () => {
    if (!facts || busy) return;
    if (facts.rule === 'manager' && (!picked || pin.length < PIN_MIN)) return;
    setBusy(true);
    try {
      const result = ungated
        ? await commands.resetDevice()
        : await commands.leaveVenue(facts.rule === 'manager' && picked ? { staffId: picked.id, pinProof: await pinProof(pin) } : { staffId: null, pinProof: null });
      // On success the program restarts on its set-up screen: nothing more to do here.
      if (result.status === 'ok') return;
      showToast({ tone: 'error', title: refusalText(result.error, t) });
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    }
    setBusy(false);
    setPin('');
  };

  const title = facts?.master ? t(`${R}master_title`) : leave ? t(`${R}leave_title`) : t(`${R}title`);
  const closeOnly = <button type="button" className="button-outline" onClick={close}>{t('common.close')}</button>;
  if (!facts) {
    return (
      <TillDialog title={leave ? t(`${R}leave_title`) : t(`${R}title`)} onClose={close} cancel>
        <p role="status">{t('common.loading')}</p>
      </TillDialog>
    );
  }
  if (facts.master) return <TillDialog title={title} onClose={close} footer={closeOnly}><p>{t(`${R}master_body`)}</p></TillDialog>;
  if (facts.rule === 'master') return <TillDialog title={title} onClose={close} footer={closeOnly}><p>{t(`${R}leave_on_master`)}</p></TillDialog>;
  const manager = facts.rule === 'manager';
  return (
    <TillDialog
      title={title}
      onClose={close}
      footer={
        <>
          <button type="button" className="button-outline" disabled={busy} onClick={close}>{t('common.cancel')}</button>
          <button type="button" className="button-danger" disabled={busy || (manager && (!picked || pin.length < PIN_MIN))} onClick={() => void confirm()}>
            {leave ? t(`${R}leave_confirm`) : t(`${R}confirm`)}
          </button>
        </>
      }
    >
      <p>{t(`${R}warning`)}</p>
      {heldOrders > 0 ? <p className="connection-callout connection-callout--danger">{t(`${R}held_orders`, { count: heldOrders })}</p> : null}
      {manager ? (
        <>
          <p>{t(`${R}leave_manager`)}</p>
          {picked === null ? (
            facts.managers.length === 0 ? (
              <p>{t('corvanto.connection.no_managers')}</p>
            ) : (
              <div className="connection-managers">
                {facts.managers.map((m) => <button key={m.id} type="button" className="button-outline" onClick={() => setPicked(m)}>{m.name}</button>)}
              </div>
            )
          ) : (
            <>
              <p><strong>{picked.name}</strong></p>
              <p className="connection-dots">{pin === '' ? '—' : '•'.repeat(pin.length)}</p>
              <NumericKeypad value={pin} onChange={setPin} maxLength={12} onDone={() => void confirm()} doneDisabled={pin.length < PIN_MIN || busy} hideActions />
            </>
          )}
        </>
      ) : null}
      {busy ? <div className="lan-screen" role="status"><div className="lan-screen__card"><p>{t(`${R}resetting`)}</p></div></div> : null}
    </TillDialog>
  );
}

/** "Reset this device": the button and its dialog. */
export function ResetButton({ ungated, leave = false, heldOrders = 0, label }: { ungated: boolean; leave?: boolean; heldOrders?: number; label?: string }) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="button-outline" onClick={() => setOpen(true)}>{label ?? t(`${R}button`)}</button>
      {open ? <ResetDialog ungated={ungated} leave={leave} heldOrders={heldOrders} onClose={() => setOpen(false)} /> : null}
    </>
  );
}
