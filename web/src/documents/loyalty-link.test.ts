// The member's link the receipt prints: what the back office answers replaces, removes or leaves
// the link kept for the customer.
import { afterEach, describe, expect, it } from 'vitest';

import { installStandIn } from '../testing/bridge';
import { memberLink } from './loyalty-link';

describe("a member's link", () => {
  afterEach(() => undefined);
  const kept = { ana: 'https://points.test/m/ana-old', bea: 'https://points.test/m/bea' };

  it.each([
    ['a new link is kept', () => ({ outcome: 'link', url: 'https://points.test/m/ana' }), 'https://points.test/m/ana', { ...kept, ana: 'https://points.test/m/ana' }],
    ['none takes the kept link away', () => ({ outcome: 'none' }), null, { bea: kept.bea }],
    ['out of reach, the kept link stands', () => ({ outcome: 'unknown', reason: 'HTTP 503' }), kept.ana, kept],
    ['a failed command leaves it too', () => { throw { kind: 'internal', message: 'master-only operation' }; }, kept.ana, kept],
  ])('%s', async (_, answer, printed, after) => {
    const bridge = installStandIn({ loyalty_link: answer }, { loyalty_links: kept });
    expect(await memberLink('ana')).toBe(printed);
    expect(bridge.store.get('loyalty_links')).toEqual(after);
    expect(bridge.callsOf('loyalty_link')).toEqual([{ customerId: 'ana' }]);
  });
});
