// Reading what the master refused when it replayed an order queued offline: which lines it did not
// book and why, in words staff can act on.
import type { OfflineChargeView, OfflineItemView, OfflineOrderView, Rejection } from '../generated/records';
import { cleanRefusalDetail, joinFailure, rejectionText, rejectionTitleKey, type Translate } from '../platform/failure-text';

export type RefusedLine = { name: string; qty: number; unitPriceMinor: number; rejection: Rejection };
export type ReplayRefusal = { lines: RefusedLine[]; orderRefusals: Rejection[]; errors: string[] };

const counted = (items: OfflineItemView[]) => items.filter((item) => item.refusal === null);

export const queuedTotal = (view: OfflineOrderView) => counted(view.items).reduce((sum, item) => sum + item.lineTotalMinor, 0);
export const queuedCount = (view: OfflineOrderView) => counted(view.items).reduce((sum, item) => sum + item.qty, 0);
export const isRefused = (view: Pick<OfflineOrderView, 'status'>) => view.status === 'rejected';
export const canSend = (view: OfflineOrderView) => !view.sentToKitchen && counted(view.items).length > 0 && !isRefused(view);

export function readRefusal(view: OfflineOrderView): ReplayRefusal {
  const lines = view.items.flatMap((item) =>
    item.refusal ? [{ name: item.name, qty: item.qty, unitPriceMinor: item.unitPriceMinor, rejection: item.refusal }] : [],
  );
  const orderRefusals = view.refusals;
  // The older error texts stand only for a view that has nothing newer to say.
  const errors = lines.length === 0 && orderRefusals.length === 0 ? view.errors : [];
  return { lines, orderRefusals, errors };
}

/** The one-line wording of a refusal: its title, and " — " and the detail when there is one. */
export const refusalLine = (rejection: Rejection, t: Translate) => joinFailure(rejectionText(rejection, t));

const PRICE_MISMATCH = /^price mismatch for (.*): sent (-?\d+), menu says (-?\d+)$/;

/** Why a line was not booked. */
export function lineReason(line: RefusedLine, t: Translate, money: (minor: number) => string): string {
  const { code, message, permission } = line.rejection;
  if (code !== 'STALE') return refusalLine(line.rejection, t);
  const mismatch = PRICE_MISMATCH.exec(message);
  if (mismatch && mismatch[1] === line.name && Number(mismatch[2]) === line.unitPriceMinor) {
    return t('corvanto.offline.price_changed', { queued: money(Number(mismatch[2])), now: money(Number(mismatch[3])) });
  }
  if (message.endsWith(' is sold out')) return t('corvanto.offline.sold_out_now');
  return cleanRefusalDetail(message, permission) ?? t(rejectionTitleKey(code));
}

/** A queued charge's amount text, when it can be stated; a per-guest charge uses the view's guest count. */
export function chargeAmount(charge: OfflineChargeView, guestCount: number | null, money: (minor: number) => string, percent: (bp: number) => string): string | null {
  if (charge.basis === 'fixed_per_guest') {
    return charge.amountMinor !== null && guestCount !== null ? money(charge.amountMinor * guestCount) : null;
  }
  if (charge.amountMinor !== null) return money(charge.amountMinor);
  if (charge.percentBp !== null) return percent(charge.percentBp);
  return null;
}
