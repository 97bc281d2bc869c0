// A shelf label's code as staff type or scan it, and the words for where a bound label stands.
import { CLOUD_TYPE } from './wire';

const CODE = /^[A-Z0-9_-]{1,64}$/;

/** The code trimmed and in capitals, or null when it is not a label code. */
export function labelCodeOf(typed: string): string | null {
  const code = typed.trim().toUpperCase();
  return CODE.test(code) ? code : null;
}

/** The text key of a bound label's push state, as the handheld words it. */
export function stateTextKey(state: string | null | undefined): string {
  if (state === 'current') return 'corvanto.shelf_labels.state_current';
  if (state === 'inFlight' || state === 'due') return 'corvanto.shelf_labels.state_sending';
  if (state === 'waiting') return 'corvanto.shelf_labels.state_waiting';
  if (state === 'offline') return 'corvanto.shelf_labels.state_offline';
  return 'corvanto.shelf_labels.state_unknown';
}

/** Whether a connection of this type can make one of its labels flash. */
export const canFlash = (type: string) => type === CLOUD_TYPE;
