// A screen's commands: each one sent through the platform's typed client as the signed-in person,
// answered with its events (or the offline buffer's marker), a refusal shown once as a toast, and a
// second person's approval asked for when the master wants one.
import { useCallback, useRef, useState, type ReactNode } from 'react';

import type { Approval as SecondPerson, CommandPayloads, Rejection, SubmitOutcome } from '../generated/records';
import { translate } from '../i18n/i18n';
import { logger, toLogJson } from '../logger';
import { approved, submit as send, type CommandKind } from '../platform/client';
import { failureText } from '../platform/failure-text';
import { showToast } from '../platform/toasts';
import { ApprovalDialog } from './ApprovalDialog';
import { staffState } from './state';

/** One command of `kind`, its payload typed by the kind; resolves after the re-read, null when nothing was done. */
export type Submit = <K extends CommandKind>(kind: K, payload: CommandPayloads[K], label?: string) => Promise<SubmitOutcome | null>;

type Approval = {
  kind: CommandKind;
  payload: CommandPayloads[CommandKind];
  label: string;
  permission: string;
  settle: (outcome: SubmitOutcome | null) => void;
};

/** A screen that shows one order asks the answers of the kinds it names to carry it, and hears each of those leave and its answer come. */
export type OrderAnswers = {
  wanted: (kind: CommandKind) => boolean;
  sent: () => void;
  /** The command's outcome, null when it failed, before `afterSuccess` runs. */
  answered: (outcome: SubmitOutcome | null) => void;
};

/**
 * `afterSuccess` re-reads what the command changed before the submission settles, so that a
 * caller who waits for one submission sees its effect before sending the next.
 */
export function useCommandSubmit(deviceId: string | null, afterSuccess: (outcome: SubmitOutcome) => Promise<void>, orderAnswers?: OrderAnswers): {
  submit: Submit;
  approvalUi: ReactNode;
} {
  const [approval, setApproval] = useState<Approval | null>(null);
  const after = useRef(afterSuccess);
  after.current = afterSuccess;
  const answers = useRef(orderAnswers);
  answers.current = orderAnswers;

  const submitAs = useCallback(
    async (kind: CommandKind, payload: CommandPayloads[CommandKind], label: string, second?: SecondPerson): Promise<SubmitOutcome | null> => {
      const staff = staffState.get().staff;
      if (!staff) return null;
      const heard = answers.current?.wanted(kind) ? answers.current : undefined;
      heard?.sent();
      const result = await send(kind, payload, { deviceId, staffId: staff.id }, second, heard !== undefined).catch((fault: unknown) => {
        heard?.answered(null);
        throw fault;
      });
      heard?.answered(result.status === 'ok' ? result.data : null);
      if (result.status === 'ok') {
        await after.current(result.data);
        return result.data;
      }
      const failure = result.error;
      if (typeof failure !== 'string' && failure.kind === 'rejected') {
        const rejection: Rejection = failure.rejection;
        if (rejection.code === 'APPROVAL_REQUIRED' && !second && !approved(payload)) {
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
  const submit: Submit = useCallback((kind, payload, label = kind) => submitAs(kind, payload, label), [submitAs]);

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
        submitAs(approval.kind, approval.payload, approval.label, { staffId, pinProof }).then(approval.settle, () => approval.settle(null));
      }}
    />
  ) : null;
  return { submit, approvalUi };
}
