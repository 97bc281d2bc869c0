// The last step of a dialog that needs someone holding a permission: who approves, then their PIN
// on the keypad. The dialog keeps the choice and the PIN, and says what is still missing. Its words
// and boxes are the data tabs' unless the dialog brings its own.
import type { StaffView } from '../generated/records';
import { useT } from '../i18n/react';
import { NumericKeypad } from './NumericKeypad';

const D = 'corvanto.data.';

export type ApproverWords = { group: string; none: string; pinOf: (name: string) => string };

export function ApproverPin({ holders, approver, onApprover, pin, onPin, onDone, doneDisabled, working, words, boxes = { group: 'backup-approvers', pin: 'backup-pin' } }: {
  holders: StaffView[] | null;
  approver: StaffView | null;
  onApprover: (holder: StaffView) => void;
  pin: string;
  onPin: (pin: string) => void;
  onDone: () => void;
  doneDisabled: boolean;
  working: boolean;
  words?: ApproverWords;
  boxes?: { group?: string; pin?: string };
}) {
  const { t } = useT();
  const said = words ?? { group: t(`${D}approver`), none: t(`${D}no_managers`), pinOf: (name: string) => t(`${D}pin_label`, { name }) };
  return (
    <>
      <div className={boxes.group} role="group" aria-label={said.group}>
        {holders !== null && holders.length === 0 ? <p>{said.none}</p> : null}
        {(holders ?? []).map((h) => (
          <button key={h.id} type="button" aria-pressed={approver?.id === h.id} className={approver?.id === h.id ? 'till-button till-button--primary' : 'till-button till-button--outline'}
            disabled={working} onClick={() => onApprover(h)}>{h.name}</button>
        ))}
      </div>
      {approver ? (
        <div className={boxes.pin}>
          <output aria-label={said.pinOf(approver.name)}>{pin.length ? '•'.repeat(pin.length) : '—'}</output>
          <NumericKeypad value={pin} onChange={onPin} onDone={onDone} doneDisabled={doneDisabled} hideActions />
        </div>
      ) : null}
    </>
  );
}
