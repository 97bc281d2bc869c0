// The one failure form of every order-bridge operation.
import { isObject, oneOf } from '../platform/guards';

export const ERROR_CODES = [
  'unauthorized', 'forbidden', 'conflict', 'not_found', 'validation', 'unsupported', 'not_implemented', 'internal', 'adapter_refused',
  'menu_mode_conflict', 'venue_out_of_scope', 'fulfillment_refused',
] as const;
export type DeliveryErrorCode = (typeof ERROR_CODES)[number] | 'unknown';

export class DeliveryApiError extends Error {
  readonly status: number;
  readonly code: DeliveryErrorCode;
  readonly reason?: string;

  constructor(status: number, code: DeliveryErrorCode, message: string, reason?: string) {
    super(message);
    this.name = 'DeliveryApiError';
    this.status = status;
    this.code = code;
    if (reason !== undefined) this.reason = reason;
  }
}

/** The error an answer's status and body make: the bridge's own form, else `unknown`. */
export function errorFromAnswer(status: number, body: unknown): DeliveryApiError {
  const error = isObject(body) ? body.error : undefined;
  const code = isObject(body) ? body.code : undefined;
  const reason = isObject(body) && typeof body.reason === 'string' ? body.reason : undefined;
  if (typeof error === 'string' && oneOf(ERROR_CODES, code)) return new DeliveryApiError(status, code, error, reason);
  return new DeliveryApiError(status, 'unknown', typeof error === 'string' && error !== '' ? error : `HTTP ${status}`);
}

/** The bridge says another terminal receives this venue now. */
export function isOutOfScope(failure: unknown): boolean {
  return failure instanceof DeliveryApiError &&
    ((failure.status === 403 && failure.code === 'venue_out_of_scope') ||
      (failure.status === 401 && failure.message === 'session is scoped to another venue'));
}

/** The bridge answered that it does not know the order: nothing sent for it can ever succeed. */
export function isUnknownOrder(failure: unknown): boolean {
  return failure instanceof DeliveryApiError && (failure.status === 404 || failure.code === 'not_found');
}

/** A plain authorisation failure: the credential or the session was refused. */
export function isAuthFailure(failure: unknown): boolean {
  return failure instanceof DeliveryApiError && failure.status === 401 && !isOutOfScope(failure);
}

export function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : String(failure);
}
