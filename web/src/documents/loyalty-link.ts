// The member's own page at the back office, as the receipt prints it: asked for afresh each time
// and kept per customer in the device's store, so that a back office out of reach still leaves the
// link it gave last; one that says the guest has none takes the kept link away.
import { keptLoyaltyLink, LOYALTY_LINKS_KEY } from './mail-rules';
import { commands } from '../generated/bindings';
import { isObject, member } from '../platform/guards';
import { store } from '../store';

/** The customer's link after asking the back office: the new one, none, or the one kept. */
export async function memberLink(customerId: string): Promise<string | null> {
  const asked = await commands.loyaltyLink({ customerId }).catch(() => null);
  const answer = asked?.status === 'ok' ? asked.data : null;
  const outcome = member(answer, 'outcome');
  const url = member(answer, 'url');
  const kept = await store.getItem(LOYALTY_LINKS_KEY);
  const links: Record<string, unknown> = isObject(kept) ? { ...kept } : {};
  if (outcome === 'link' && typeof url === 'string') {
    links[customerId] = url;
    await store.setItem(LOYALTY_LINKS_KEY, links);
  } else if (outcome === 'none' && Object.prototype.hasOwnProperty.call(links, customerId)) {
    delete links[customerId];
    await store.setItem(LOYALTY_LINKS_KEY, links);
  }
  return keptLoyaltyLink(links, customerId);
}
