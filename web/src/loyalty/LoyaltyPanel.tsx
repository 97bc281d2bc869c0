// A customer's loyalty: per programme the membership with its balance, tier and card, the history
// on request, and joining, adjusting and leaving for those who may.
import { useCallback, useEffect, useState } from 'react';

import { formatDateTime } from '../format/dates';
import { commands } from '../generated/bindings';
import type { LoyaltyLedgerRow, LoyaltyMemberView, LoyaltyProgram } from '../generated/records';
import { useT } from '../i18n/react';
import type { Submit } from '../staff/commands';
import { holdsPermission, useStaffState } from '../staff/state';
import { AdjustDialog, JoinDialog, LeaveDialog } from './LoyaltyDialogs';
import { programLines, rowKindKey, rowUnits } from './panel';

const C = 'corvanto.loyalty.customer.';

type Asking = { dialog: 'join' | 'adjust' | 'leave'; program: LoyaltyProgram };

function History({ rows }: { rows: LoyaltyLedgerRow[] | null }) {
  const { t } = useT();
  if (rows === null) return <p role="status">{t('common.loading')}</p>;
  if (rows.length === 0) return <p>{t(`${C}history_empty`)}</p>;
  return (
    <table className="loyalty-history">
      <tbody>
        {rows.map((row) => (
          <tr key={row.id}>
            <td>{t(`${C}${rowKindKey(row)}`, { defaultValue: row.kind })}</td>
            <td>{row.reason ?? ''}</td>
            <td>{formatDateTime(row.createdAt)}</td>
            <td className="loyalty-history__units">{rowUnits(row)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function LoyaltyPanel({ customerId, on, submit }: { customerId: string; on: boolean; submit: Submit }) {
  const { t } = useT();
  const staff = useStaffState();
  const mayRead = holdsPermission('loyalty.read', staff);
  const mayEnrol = holdsPermission('loyalty.enrol', staff);
  const mayAdjust = holdsPermission('loyalty.adjust', staff);
  const [programs, setPrograms] = useState<LoyaltyProgram[]>([]);
  const [members, setMembers] = useState<LoyaltyMemberView[]>([]);
  const [open, setOpen] = useState<string | null>(null);
  const [history, setHistory] = useState<LoyaltyLedgerRow[] | null>(null);
  const [asking, setAsking] = useState<Asking | null>(null);
  const shown = on && mayRead;

  const readHistory = useCallback(
    (programId: string | null) => {
      setHistory(null);
      if (programId === null) return;
      commands.loyaltyLedger({ customerId, programId }).then((r) => setHistory(r.status === 'ok' ? r.data : []), () => setHistory([]));
    },
    [customerId],
  );
  const read = useCallback(() => {
    if (!shown) return;
    commands.loyaltyPrograms().then((r) => r.status === 'ok' && setPrograms(r.data), () => undefined);
    commands.loyaltyMemberships({ customerId }).then((r) => r.status === 'ok' && setMembers(r.data), () => undefined);
  }, [customerId, shown]);
  useEffect(read, [read]);

  if (!shown || programs.length === 0) return null;
  const after = () => {
    read();
    readHistory(open);
  };
  const toggle = (programId: string) => {
    const next = open === programId ? null : programId;
    setOpen(next);
    readHistory(next);
  };

  return (
    <section className="customer-activity__block loyalty-panel" aria-label={t(`${C}title`)}>
      <h3>{t(`${C}title`)}</h3>
      {programLines(programs, members).map(({ program, member, tierName }) => (
        <div key={program.id} className="loyalty-panel__program">
          <h4>{program.name}</h4>
          {member === null ? (
            <>
              <p>{t(`${C}not_member`)}</p>
              {program.active !== false && mayEnrol ? (
                <button type="button" className="till-button till-button--outline" onClick={() => setAsking({ dialog: 'join', program })}>{t(`${C}join`)}</button>
              ) : null}
            </>
          ) : (
            <>
              <p>{t(`${C}balance`, { count: member.balance, unit: program.unitLabel || t(`${C}unit_${program.unit}`) })}</p>
              {tierName ? <p>{t(`${C}tier`, { tier: tierName })}</p> : null}
              {member.available !== member.balance ? <p>{t(`${C}available`, { count: member.available })}</p> : null}
              {member.code ? <p>{t(`${C}code`, { code: member.code })}</p> : null}
              <div className="loyalty-panel__actions">
                <button type="button" className="till-button till-button--outline" aria-expanded={open === program.id} onClick={() => toggle(program.id)}>
                  {t(open === program.id ? `${C}hide_history` : `${C}show_history`)}
                </button>
                {mayAdjust ? <button type="button" className="till-button till-button--outline" onClick={() => setAsking({ dialog: 'adjust', program })}>{t(`${C}adjust`)}</button> : null}
                {mayEnrol ? <button type="button" className="till-button till-button--outline" onClick={() => setAsking({ dialog: 'leave', program })}>{t(`${C}leave`)}</button> : null}
              </div>
              {open === program.id ? <History rows={history} /> : null}
            </>
          )}
        </div>
      ))}
      {asking?.dialog === 'join' ? <JoinDialog customerId={customerId} program={asking.program} submit={submit} onClose={() => setAsking(null)} onDone={after} /> : null}
      {asking?.dialog === 'adjust' ? <AdjustDialog customerId={customerId} program={asking.program} submit={submit} onClose={() => setAsking(null)} onDone={after} /> : null}
      {asking?.dialog === 'leave' ? <LeaveDialog customerId={customerId} program={asking.program} submit={submit} onClose={() => setAsking(null)} onDone={after} /> : null}
    </section>
  );
}
