// One door for a person's answer to a platform order, from the board and from the handheld: the
// request goes to the master under this device, in the signed-in person's name, and the master
// passes it to the platform. A refusal comes back as the text the card shows.
import type { ExternalOrderView } from '../generated/records';
import { translate } from '../i18n/i18n';
import { submit } from '../platform/client';
import { failureText } from '../platform/failure-text';
import { staffState } from '../staff/state';

export type Decision = { action: 'accept'; prepTimeMinutes?: number } | { action: 'reject'; reason: string };
export type Decided = { ok: true } | { ok: false; message: string };

export async function requestDecision(row: Pick<ExternalOrderView, 'id'>, decision: Decision, deviceId: string | null): Promise<Decided> {
  const staff = staffState.get().staff;
  if (!staff) return { ok: false, message: translate('corvanto.handheld.inbox_signed_out') };
  const payload = {
    externalOrderId: row.id, action: decision.action, decisionPoint: 'front',
    ...(decision.action === 'accept' && decision.prepTimeMinutes !== undefined ? { prepTimeMinutes: decision.prepTimeMinutes } : {}),
    ...(decision.action === 'reject' ? { reason: decision.reason } : {}),
  };
  try {
    const answer = await submit('external_order.request_decision', payload, { deviceId, staffId: staff.id });
    if (answer.status === 'ok') return { ok: true };
    const shown = failureText(answer.error, translate, 'order');
    return { ok: false, message: shown.detail ? `${shown.title} — ${shown.detail}` : shown.title };
  } catch (failure) {
    return { ok: false, message: failure instanceof Error ? failure.message : String(failure) };
  }
}
