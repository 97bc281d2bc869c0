// What staff see of a failed command: one short title in their language and, where it helps, one
// line of detail. The back end's refusal sentences are English and full of identifiers, so they
// are cleaned to a detail line or left out.
import type { CommandError } from '../generated/bindings';
import type { Rejection } from '../generated/records';
import { translate } from '../i18n/i18n';

export type FailureText = { title: string; detail: string | null };
export type Translate = (key: string, values?: Record<string, unknown>) => string;
export type FailureContext = 'order' | 'kitchen' | 'settings';

export const rejectionTitleKey = (code: string) => `corvanto.rejection.${code}`;

const UUID = /\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b/gi;
// Crockford base 32: the digits and the letters but I, L, O and U.
const ULID = /\b[0-9a-hjkmnp-tv-z]{26}\b/gi;

/** The refusal's sentence without ids and the permission's name, or null when too little is left. */
export function cleanRefusalDetail(sentence: string, permission?: string | null): string | null {
  let text = permission ? sentence.split(permission).join('') : sentence;
  text = text.replace(UUID, '').replace(ULID, '');
  text = text.replace(/\s{2,}/g, ' ').replace(/\s+([,.;:])/g, '$1').trim();
  text = text.replace(/\s*\b(may|must|can)(\s+not)?$/i, '').trim();
  if (text === '' || (text.length <= 12 && /^[\p{L} ]*$/u.test(text))) return null;
  return text;
}

const OWN_TITLE = ['device_payment_off', 'device_job_off', 'platform_basket'];

export function rejectionText(rejection: Rejection, t: Translate): FailureText {
  const reason = rejection.reason;
  if (reason && OWN_TITLE.includes(reason)) return { title: t(`corvanto.rejection.${reason}`), detail: null };
  return {
    title: t(rejectionTitleKey(rejection.code)),
    detail: rejection.code === 'MASTER_OUTDATED' ? null : cleanRefusalDetail(rejection.message, rejection.permission),
  };
}

// The engine names the order by its id where the command named the order, and leaves the id out
// where the command named one of its lines ("order is voided").
const CLOSED_ORDER = /^order (?:\S+ )?is (closed|voided|written_off)$/;
const CLOSED_TEXT: Record<string, string> = {
  closed: 'corvanto.order.menu_settled',
  voided: 'corvanto.order.menu_voided',
  written_off: 'corvanto.order.menu_written_off',
};

export const isMasterUnreachable = (message: string) => message.startsWith('master unreachable');

export function failureText(failure: CommandError, t: Translate, context: FailureContext = 'order'): FailureText {
  if (typeof failure !== 'string' && failure.kind === 'rejected') {
    const rejection = failure.rejection;
    const key = rejectionTitleKey(rejection.code);
    if (t(key) === key) return { title: rejection.message, detail: null };
    const closed = rejection.code === 'ILLEGAL_STATE' ? CLOSED_TEXT[CLOSED_ORDER.exec(rejection.message)?.[1] ?? ''] : undefined;
    if (closed) return { title: t(key), detail: t(closed) };
    return rejectionText(rejection, t);
  }
  const message = typeof failure === 'string' ? failure : failure.message;
  if (isMasterUnreachable(message)) {
    const key = context === 'order' ? 'corvanto.order.master_unreachable_offline' : 'corvanto.kds.master_unreachable';
    return { title: t(key), detail: null };
  }
  return { title: message, detail: null };
}

export const joinFailure = ({ title, detail }: FailureText) => (detail === null ? title : `${title} — ${detail}`);

export function failureLine(failure: CommandError, t: Translate, context: FailureContext = 'order'): string {
  return joinFailure(failureText(failure, t, context));
}

/** The one-line form for settings, back-office pages and whatever reads or writes venue settings. */
export function settingsFailureLine(failure: CommandError): string {
  return failureLine(failure, translate, 'settings');
}
