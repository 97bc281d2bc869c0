// A second person approves an act the master keeps for holders of one permission: they pick
// themselves from the holders and type their PIN; only the PIN's proof leaves the dialog.
import { useEffect, useState } from 'react';

import { commands, type CommandError } from '../generated/bindings';
import type { Permission } from '../generated/records';
import { useT } from '../i18n/react';
import { failureLine } from '../platform/failure-text';
import { member } from '../platform/guards';
import { TillDialog } from '../ui/Dialog';
import { NumericKeypad } from '../ui/NumericKeypad';
import { PIN_MIN, pinProof } from './pin';
import { staffState } from './state';

type Holder = { id: string; name: string };

// The refusal names one of the master's own permissions; get_staff_holding refuses any other.
const isPermission = (text: string): text is Permission => text !== '';

function holdersOf(rows: unknown): Holder[] {
  if (!Array.isArray(rows)) return [];
  return rows.flatMap((row) => {
    const id = member(row, 'id');
    const name = member(row, 'name');
    return typeof id === 'string' ? [{ id, name: typeof name === 'string' ? name : id }] : [];
  });
}

export function ApprovalDialog({ what, permission, onClose, onApproved }: {
  what: string;
  permission: string;
  onClose: () => void;
  onApproved: (staffId: string, pinProof: string) => void;
}) {
  const { t } = useT();
  const [holders, setHolders] = useState<Holder[] | null>(null);
  const [failure, setFailure] = useState<CommandError | null>(null);
  const [picked, setPicked] = useState<Holder | null>(null);
  const [pin, setPin] = useState('');

  useEffect(() => {
    let live = true;
    const me = staffState.get().staff?.id ?? null;
    if (!isPermission(permission)) {
      setHolders([]);
      return;
    }
    commands.getStaffHolding({ permission, exceptStaffId: me }).then(
      (result) => {
        if (!live) return;
        if (result.status === 'ok') setHolders(holdersOf(result.data));
        else setFailure(result.error);
      },
      () => live && setHolders([]),
    );
    return () => {
      live = false;
    };
  }, [permission]);

  const ready = picked !== null && pin.length >= PIN_MIN;
  const approve = async () => {
    if (!ready || !picked) return;
    const proof = await pinProof(pin);
    setPin('');
    onApproved(picked.id, proof);
  };
  const permissionName = t(`roles.permission.${permission}`) === `roles.permission.${permission}` ? permission : t(`roles.permission.${permission}`);

  return (
    <TillDialog title={t('corvanto.approval.title', { what })} onClose={onClose}>
      {picked === null ? (
        <>
          {failure !== null ? <p role="alert">{failureLine(failure, t)}</p> : null}
          {holders !== null && holders.length === 0 && failure === null ? (
            <p>{t('corvanto.approval.no_holders', { permission: permissionName })}</p>
          ) : null}
          <div className="approval__holders">
            {(holders ?? []).map((holder) => (
              <button key={holder.id} type="button" className="till-button" onClick={() => setPicked(holder)}>
                {holder.name}
              </button>
            ))}
          </div>
          <div className="till-dialog__footer">
            <button type="button" className="till-button till-button--outline" onClick={onClose}>
              {t('common.cancel')}
            </button>
          </div>
        </>
      ) : (
        <>
          <p className="approval__who">
            {picked.name}
            <button type="button" className="till-button till-button--outline" onClick={() => { setPicked(null); setPin(''); }}>
              {t('corvanto.approval.change_approver')}
            </button>
          </p>
          <output className="approval__pin" aria-label={t('corvanto.approval.pin')}>
            {pin.length ? '•'.repeat(pin.length) : '—'}
          </output>
          <NumericKeypad value={pin} onChange={setPin} onDone={() => void approve()} doneDisabled={!ready} hideActions />
          <div className="till-dialog__footer">
            <button type="button" className="till-button till-button--outline" onClick={onClose}>
              {t('common.cancel')}
            </button>
            <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={() => void approve()}>
              {t('corvanto.approval.approve')}
            </button>
          </div>
        </>
      )}
    </TillDialog>
  );
}
