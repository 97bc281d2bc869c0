// A business day's close as the register page shows it: its state from the close queue, the back
// office's reason for refusing it, and the flags of one it took.
import type { CloseQueueRow } from '../generated/records';
import { parsed } from '../platform/backoffice-client';

export type CloseState = 'none' | 'sent' | 'rejected' | 'waiting';

export function closeStateOf(row: CloseQueueRow | undefined): CloseState {
  if (!row) return 'none';
  if (row.status === 'pushed') return 'sent';
  if (row.status === 'rejected') return 'rejected';
  return 'waiting';
}

/** The codes of a refusal the register page explains; whether sending again can help. */
const KNOWN: Readonly<Record<string, boolean>> = { VALIDATION: false, PERIOD_CLOSED: false, NO_PERIOD: false, UNAUTHENTICATED: false, INTERNAL: true };

export type CloseError = { code: string; detail: string | null; known: boolean; retryable: boolean };

/** `lastError` as the code before its first colon and the detail after it; an unknown code keeps the whole text. */
export function closeError(lastError: string | null | undefined): CloseError | null {
  const text = (lastError ?? '').trim();
  if (text === '') return null;
  const colon = text.indexOf(':');
  const code = (colon < 0 ? text : text.slice(0, colon)).trim();
  const known = Object.prototype.hasOwnProperty.call(KNOWN, code);
  if (!known) return { code: text, detail: null, known: false, retryable: true };
  const detail = colon < 0 ? '' : text.slice(colon + 1).trim();
  return { code, detail: detail === '' ? null : detail, known: true, retryable: KNOWN[code] === true };
}

/** The warnings of a close the back office took: their codes, each line's code before its colon; nothing when unreadable. */
export function closeWarnings(warnings: string | null | undefined): string[] {
  const list = parsed(warnings);
  if (!Array.isArray(list)) return [];
  return list.filter((w): w is string => typeof w === 'string').map((w) => w.split(':')[0]?.trim() ?? w).filter((w) => w !== '');
}
