// The board's one way to send a command: as the person signed in on this device, under the
// command id the caller gives, answered with the refusal's words or null once stored.
import type { CommandPayloads } from '../generated/records';
import { submitWithId, type CommandKind } from '../platform/client';
import { failureText } from '../platform/failure-text';
import { staffState } from '../staff/state';

export type Translate = (key: string, values?: Record<string, unknown>) => string;

export async function sendAsStaff<K extends CommandKind>(deviceId: string | null, commandId: string, kind: K, payload: CommandPayloads[K],
  t: Translate): Promise<string | null> {
  const staff = staffState.get().staff;
  if (!staff) return t('corvanto.delivery_page.sign_in');
  try {
    const answer = await submitWithId(commandId, kind, payload, { deviceId, staffId: staff.id });
    if (answer.status === 'ok') return null;
    const shown = failureText(answer.error, t);
    return shown.detail ? `${shown.title} — ${shown.detail}` : shown.title;
  } catch (thrown) {
    return thrown instanceof Error ? thrown.message : String(thrown);
  }
}
