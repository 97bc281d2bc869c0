// The last step of a dialog that needs someone holding a permission: who approves, then their PIN
// on the keypad. The dialog keeps the choice and the PIN, and says what is still missing.
import type { StaffView } from '../generated/records';
import { useT } from '../i18n/react';
import { NumericKeypad } from './NumericKeypad';

const D = 'corvanto.data.';

export function ApproverPin({ holders, approver, onApprover, pin, onPin, onDone, doneDisabled, working }: {
  holders: StaffView[] | null;
  approver: StaffView | null;
  onApprover: (holder: StaffView) => void;
  pin: string;
  onPin: (pin: string) => void;
  onDone: () => void;
  doneDisabled: boolean;
  working: boolean;
}) {
  const { t } = useT();
  return (
    <>
      <div className="backup-approvers" role="group" aria-label={t(`${D}approver`)}>
        {holders !== null && holders.length === 0 ? <p>{t(`${D}no_managers`)}</p> : null}
        {(holders ?? []).map((h) => (
          <button key={h.id} type="button" aria-pressed={approver?.id === h.id} className={approver?.id === h.id ? 'till-button till-button--primary' : 'till-button till-button--outline'}
            disabled={working} onClick={() => onApprover(h)}>{h.name}</button>
        ))}
      </div>
      {approver ? (
        <div className="backup-pin">
          <output aria-label={t(`${D}pin_label`, { name: approver.name })}>{pin.length ? '•'.repeat(pin.length) : '—'}</output>
          <NumericKeypad value={pin} onChange={onPin} onDone={onDone} doneDisabled={doneDisabled} hideActions />
        </div>
      ) : null}
    </>
  );
}
