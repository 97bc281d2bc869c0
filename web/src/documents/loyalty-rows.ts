// What a member's receipt says about each programme: what this order earned and spent, what is
// left after it, and what expires soon. Read when the receipt is composed; a failed read gives no
// rows, so a receipt never waits on loyalty or fails for it.
import { commands } from '../generated/bindings';
import type { LoyaltyExpiryNotice, LoyaltyReceiptRow } from '../generated/records';
import { logger } from '../logger';
import { memberLink } from './loyalty-link';
import { readSettings } from '../platform/client';

/** `link`, on the first block only: the member's page at the back office, when there is one. */
export type LoyaltyReceiptBlock = { row: LoyaltyReceiptRow; expiring: Pick<LoyaltyExpiryNotice, 'units' | 'on'> | null; link?: string | null };

/** The member's link the blocks carry, if any. */
export const receiptLink = (blocks: readonly LoyaltyReceiptBlock[]): string | null => blocks[0]?.link ?? null;

/** A row as the roll prints it: label and value, the units never formatted as money. */
export type LoyaltyPrintedRow = { label: string; value: string };

const UNIT_KEYS: Record<LoyaltyReceiptRow['unit'], string> = {
  points: 'receipt.loyalty_unit_points',
  stamps: 'receipt.loyalty_unit_stamps',
  visits: 'receipt.loyalty_unit_visits',
};

/** Loyalty counts only while both the customers and the loyalty modules are on, as the engine decides. */
export async function loyaltyOn(): Promise<boolean> {
  const read = await readSettings(['loyalty.enabled', 'customers.enabled']);
  return read['loyalty.enabled'] === true && read['customers.enabled'] === true;
}

/**
 * The loyalty blocks of an order's receipt for its customer (a split check names its own): the
 * order's rows, each with its own programme's nearest expiry notice. No customer, loyalty off or
 * any failed read: none.
 */
export async function readLoyaltyRows(orderId: string, customerId: string | null): Promise<LoyaltyReceiptBlock[]> {
  if (!customerId) return [];
  try {
    if (!(await loyaltyOn())) return [];
    const rows = await commands.loyaltyReceipt({ orderId, customerId });
    if (rows.status !== 'ok') throw new Error(JSON.stringify(rows.error));
    if (rows.data.length === 0) return [];
    const notices = await commands.loyaltyExpiryNotices({ customerId });
    if (notices.status !== 'ok') throw new Error(JSON.stringify(notices.error));
    const blocks: LoyaltyReceiptBlock[] = rows.data.map((row) => {
      const own = notices.data.filter((n) => n.programId === row.programId && n.units > 0).sort((a, b) => a.on.localeCompare(b.on))[0];
      return { row, expiring: own ? { units: own.units, on: own.on } : null };
    });
    const [first, ...rest] = blocks;
    return first ? [{ ...first, link: await memberLink(customerId) }, ...rest] : [];
  } catch (failure) {
    logger.warn(`loyalty rows left off the receipt: ${failure instanceof Error ? failure.message : String(failure)}`).catch(() => undefined);
    return [];
  }
}

/** The lines that lead a member to their page at the back office: its words, then the link. */
export function loyaltyLinkLines(blocks: readonly LoyaltyReceiptBlock[], t: (key: string) => string): string[] {
  const link = receiptLink(blocks);
  return link ? [t('receipt.loyalty_link'), link] : [];
}

/** The printed rows of the blocks, in the receipt's language; `date` writes a calendar date as the receipt does. */
export function loyaltyPrintedRows(
  blocks: readonly LoyaltyReceiptBlock[],
  t: (key: string, values?: Record<string, unknown>) => string,
  date: (calendarDate: string) => string,
): LoyaltyPrintedRow[] {
  return blocks.flatMap(({ row, expiring }) => {
    const unitWord = row.unitLabel?.trim() || t(UNIT_KEYS[row.unit]);
    const printed: LoyaltyPrintedRow[] = [
      { label: row.programName, value: unitWord },
      { label: t('receipt.loyalty_earned'), value: String(row.earned) },
      { label: t('receipt.loyalty_redeemed'), value: String(row.redeemed) },
      { label: t('receipt.loyalty_balance_after'), value: String(row.balanceAfter) },
    ];
    if (expiring) printed.push({ label: t('receipt.loyalty_expiring', { date: date(expiring.on) }), value: String(expiring.units) });
    return printed;
  });
}
