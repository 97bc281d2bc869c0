// The master's feeds to and from the paired back office (guests, their finished orders, loyalty,
// purchasing, hours worked) are the back end's own worker's: it reads the engine's outboxes, sends
// with the credential only the back end holds and keeps each feed's place after every item. The
// page hands a feed over or takes it back in the settings, and asks for a run at once when it does.
import { writeSettingEntries, type SettingEntry } from '../platform/settings';
import { isObject, member } from '../platform/guards';
import { commands } from '../generated/bindings';
import { store } from '../store';
import { backofficeStatus, failureMessage } from '../platform/backoffice-client';

/** How one feed run ended, with what it sent and what it wrote. */
export type FeedRun = {
  feed: string;
  sent: number;
  refused: number;
  received: number;
  /** Set when a retryable answer stopped the feed: it carries on at the next run. */
  waiting?: string;
  /** Set when a read or write of this venue failed. */
  error?: string;
};

/** The back end's account of a run, read member by member; none when the feed did not run. */
export function feedRunOf(value: unknown): FeedRun | undefined {
  if (!isObject(value) || typeof member(value, 'feed') !== 'string') return undefined;
  const count = (key: string) => (typeof member(value, key) === 'number' ? Number(member(value, key)) : 0);
  const text = (key: string) => (typeof member(value, key) === 'string' ? String(member(value, key)) : undefined);
  return {
    feed: String(member(value, 'feed')),
    sent: count('sent'),
    refused: count('refused'),
    received: count('received'),
    ...(text('waiting') !== undefined ? { waiting: text('waiting') } : {}),
    ...(text('error') !== undefined ? { error: text('error') } : {}),
  };
}

/** One feed's run now, by the back end; none when its switch does not allow it or the ask failed. */
export async function runFeedNow(feed: 'customers' | 'loyalty' | 'purchasing'): Promise<FeedRun | undefined> {
  const answer = await commands.backofficeFeedRun({ feed }).catch(() => null);
  return answer && answer.status === 'ok' ? feedRunOf(answer.data) : undefined;
}

// ---- the switches of the settings tab --------------------------------------------------------

export type SharedFeed = 'customers' | 'loyalty' | 'purchasing';

/** What turning a feed on or off came to: saved (with the first run when on), or why not. */
export type Shared = { saved: true; run?: FeedRun } | { saved: false; reason: 'save_failed' | 'no_scope'; detail?: string };

const CLEARED: Record<SharedFeed, string[]> = {
  customers: ['sync_customers_pushed', 'sync_customers_cursor', 'sync_customer_orders_pushed'],
  loyalty: ['sync_loyalty_pushed', 'sync_loyalty_cursor', 'sync_loyalty_holds'],
  purchasing: [],
};

/**
 * Hands a feed to the back office or takes it back, as the person signed in. Turning one on
 * clears its cursors, so the whole history is offered again, and runs it at once (loyalty after
 * `readConfig` read the served programmes); turning customers off takes loyalty back too.
 */
export async function shareFeed(feed: SharedFeed, on: boolean, actorStaffId: string | null, readConfig?: () => Promise<unknown>): Promise<Shared> {
  let entries: SettingEntry[];
  if (feed === 'purchasing') {
    const scope = on ? (await backofficeStatus())?.purchasingScope ?? null : null;
    if (on && !scope) return { saved: false, reason: 'no_scope' };
    entries = scope ? [['purchasing.authority', 'backoffice'], ['purchasing.scope', scope]] : [['purchasing.authority', 'local']];
  } else if (feed === 'customers') {
    entries = on ? [['customers.source', 'backoffice']] : [['customers.source', 'local'], ['loyalty.source', 'local']];
  } else {
    entries = [['loyalty.source', on ? 'backoffice' : 'local']];
  }
  try {
    await writeSettingEntries(actorStaffId, entries);
  } catch (thrown) {
    return { saved: false, reason: 'save_failed', detail: failureMessage(thrown, '') };
  }
  if (!on) return { saved: true };
  for (const key of CLEARED[feed]) await store.removeItem(key);
  // The back end stores the served programmes as it reads the configuration, now that loyalty is shared.
  if (feed === 'loyalty' && readConfig) await readConfig().catch(() => undefined);
  return { saved: true, run: await runFeedNow(feed) };
}
