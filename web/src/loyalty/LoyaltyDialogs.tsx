// The panel's three dialogs: joining a programme with the guest's consent, adjusting a balance
// with a reason, and leaving a programme with a reason.
import { useId, useState } from 'react';

import type { LoyaltyProgram } from '../generated/records';
import { useT } from '../i18n/react';
import type { Submit } from '../staff/commands';
import { TillDialog } from '../ui/Dialog';
import { adjustUnits, CODE_MAX } from './panel';

const C = 'corvanto.loyalty.customer.';

type Props = { customerId: string; program: LoyaltyProgram; submit: Submit; onClose: () => void; onDone: () => void };

function useSending(onDone: () => void, onClose: () => void) {
  const [sending, setSending] = useState(false);
  const run = async (send: () => Promise<unknown>) => {
    setSending(true);
    const done = await send().finally(() => setSending(false));
    if (done) {
      onClose();
      onDone();
    }
  };
  return { sending, run };
}

function Footer({ onClose, disabled, label, onSubmit }: { onClose: () => void; disabled: boolean; label: string; onSubmit: () => void }) {
  const { t } = useT();
  return (
    <>
      <button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.cancel')}</button>
      <button type="button" className="till-button till-button--primary" disabled={disabled} onClick={onSubmit}>{label}</button>
    </>
  );
}

export function JoinDialog({ customerId, program, submit, onClose, onDone }: Props) {
  const { t } = useT();
  const codeId = useId();
  const [consent, setConsent] = useState(false);
  const [code, setCode] = useState('');
  const { sending, run } = useSending(onDone, onClose);
  const join = () => {
    const trimmed = code.trim();
    void run(() => submit('loyalty.enrol', { customerId, programId: program.id, consentMethod: 'in_person', ...(trimmed !== '' ? { code: trimmed } : {}) }));
  };
  return (
    <TillDialog title={t(`${C}join_title`, { program: program.name })} onClose={onClose} footer={<Footer onClose={onClose} disabled={!consent || sending} label={t(`${C}join`)} onSubmit={join} />}>
      <label className="loyalty-consent">
        <input type="checkbox" checked={consent} onChange={(event) => setConsent(event.target.checked)} />
        <span>{t(`${C}consent`)}</span>
      </label>
      <label htmlFor={codeId}>{t(`${C}card_code`)}</label>
      <input id={codeId} className="customer-input" maxLength={CODE_MAX} value={code} onChange={(event) => setCode(event.target.value)} />
    </TillDialog>
  );
}

export function AdjustDialog({ customerId, program, submit, onClose, onDone }: Props) {
  const { t } = useT();
  const unitsId = useId();
  const reasonId = useId();
  const [typed, setTyped] = useState('');
  const [reason, setReason] = useState('');
  const { sending, run } = useSending(onDone, onClose);
  const units = adjustUnits(typed);
  const ready = units !== null && reason.trim() !== '' && !sending;
  const adjust = () => {
    if (units !== null) void run(() => submit('loyalty.adjust', { customerId, programId: program.id, units, reason: reason.trim() }));
  };
  return (
    <TillDialog title={t(`${C}adjust_title`, { program: program.name })} onClose={onClose} footer={<Footer onClose={onClose} disabled={!ready} label={t(`${C}adjust`)} onSubmit={adjust} />}>
      <label htmlFor={unitsId}>{t(`${C}adjust_units`)}</label>
      <input id={unitsId} className="customer-input" inputMode="numeric" value={typed} onChange={(event) => setTyped(event.target.value)} />
      {typed.trim() !== '' && units === null ? <p className="customer-field__note" role="alert">{t(`${C}adjust_units_invalid`)}</p> : null}
      <label htmlFor={reasonId}>{t(`${C}reason`)}</label>
      <input id={reasonId} className="customer-input" value={reason} onChange={(event) => setReason(event.target.value)} />
    </TillDialog>
  );
}

export function LeaveDialog({ customerId, program, submit, onClose, onDone }: Props) {
  const { t } = useT();
  const reasonId = useId();
  const [reason, setReason] = useState('');
  const { sending, run } = useSending(onDone, onClose);
  const leave = () => void run(() => submit('loyalty.leave', { customerId, programId: program.id, reason: reason.trim() }));
  return (
    <TillDialog title={t(`${C}leave_title`, { program: program.name })} onClose={onClose} footer={<Footer onClose={onClose} disabled={reason.trim() === '' || sending} label={t(`${C}leave`)} onSubmit={leave} />}>
      <p>{t(`${C}leave_note`)}</p>
      <label htmlFor={reasonId}>{t(`${C}reason`)}</label>
      <input id={reasonId} className="customer-input" value={reason} onChange={(event) => setReason(event.target.value)} />
    </TillDialog>
  );
}
