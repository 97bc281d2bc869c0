// A board link for page tests: every step succeeds and tells nothing, unless the test says otherwise.
import type { BoardLink } from '../intake/board-link';

export function fakeBoardLink(over: Partial<BoardLink> = {}): BoardLink {
  return {
    markReady: async () => undefined, markPickedUp: async () => undefined, markOutForDelivery: async () => undefined,
    markDelivered: async () => undefined, knowsOrder: async () => true, checkOrder: async () => ({ state: 'accepted', at: '2026-01-01T00:00:00Z' }),
    reopen: async () => true, ...over,
  };
}
