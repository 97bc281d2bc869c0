// Every change the till makes is one command through `submit_command`: built fresh here, answered
// with its events (or the offline buffer's marker), a refusal shown once, and an approval asked for
// when the master wants a second person.
import { useCallback, useRef, useState, type ReactNode } from 'react';

import { commands } from '../generated/bindings';
import type { CommandInput, Rejection, SubmitOutcome } from '../generated/records';
import { translate } from '../i18n/i18n';
import { logger, toLogJson } from '../logger';
import { failureText } from '../platform/failure-text';
import { staffState } from '../staff/state';
import { ApprovalDialog } from './ApprovalDialog';
import { showToast } from './toasts';

export type Submit = (kind: string, payload: Record<string, unknown>, label?: string) => Promise<SubmitOutcome | null>;

export function commandEnvelope(kind: string, payload: Record<string, unknown>, deviceId: string | null, staffId: string): CommandInput {
  return {
    commandId: crypto.randomUUID(),
    type: kind,
    deviceId: deviceId || 'master',
    staffId,
    issuedAt: new Date().toISOString(),
    payload,
  };
}

export type Approval = {
  kind: string;
  payload: Record<string, unknown>;
  label: string;
  permission: string;
  settle: (outcome: SubmitOutcome | null) => void;
};

/**
 * `afterSuccess` re-reads what the command changed before the submission settles, so that a
 * caller who waits for one submission sees its effect before sending the next.
 */
export function useCommandSubmit(deviceId: string | null, afterSuccess: (outcome: SubmitOutcome) => Promise<void>): {
  submit: Submit;
  approvalUi: ReactNode;
} {
  const [approval, setApproval] = useState<Approval | null>(null);
  const after = useRef(afterSuccess);
  after.current = afterSuccess;

  const submit: Submit = useCallback(
    async (kind, payload, label = kind) => {
      const staff = staffState.get().staff;
      if (!staff) return null;
      const result = await commands.submitCommand({ command: commandEnvelope(kind, payload, deviceId, staff.id) });
      if (result.status === 'ok') {
        await after.current(result.data);
        return result.data;
      }
      const failure = result.error;
      if (typeof failure !== 'string' && failure.kind === 'rejected') {
        const rejection: Rejection = failure.rejection;
        if (rejection.code === 'APPROVAL_REQUIRED' && payload.approval === undefined) {
          return new Promise<SubmitOutcome | null>((settle) =>
            setApproval({ kind, payload, label, permission: rejection.permission ?? '', settle }),
          );
        }
        logger.warn(`command rejected ${toLogJson(rejection)}`).catch(() => undefined);
      } else {
        logger.error(`command failed ${typeof failure === 'string' ? failure : failure.message}`).catch(() => undefined);
      }
      const { title, detail } = failureText(failure, translate);
      showToast({ tone: 'error', title, detail });
      return null;
    },
    [deviceId],
  );

  const approvalUi = approval ? (
    <ApprovalDialog
      what={approval.label}
      permission={approval.permission}
      onClose={() => {
        setApproval(null);
        approval.settle(null);
      }}
      onApproved={(staffId, pinProof) => {
        setApproval(null);
        submit(approval.kind, { ...approval.payload, approval: { staffId, pinProof } }, approval.label).then(approval.settle, () => approval.settle(null));
      }}
    />
  ) : null;
  return { submit, approvalUi };
}
