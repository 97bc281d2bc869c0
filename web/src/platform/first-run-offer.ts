// The offer to set the venue up, for a master whose first-run wizard was skipped. The root works
// out whether the wizard is reachable; the till shows the offer at its top until it is hidden,
// which lasts for the page's life.
import { useSyncExternalStore } from 'react';

export type FirstRunAvailability = 'run' | 'reachable' | 'closed' | null;
export type FirstRunOffer = {
  availability: FirstRunAvailability;
  offerHidden: boolean;
  /** The offer was tapped: the wizard was asked for. */
  wizardAsked: boolean;
};

const INITIAL: FirstRunOffer = { availability: null, offerHidden: false, wizardAsked: false };
let current: FirstRunOffer = INITIAL;
const listeners = new Set<() => void>();

function set(patch: Partial<FirstRunOffer>): void {
  current = { ...current, ...patch };
  for (const listener of [...listeners]) listener();
}

export const firstRunOfferStore = {
  get: (): FirstRunOffer => current,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  setAvailability: (availability: FirstRunAvailability) => set({ availability }),
  openWizard: () => set({ wizardAsked: true }),
  /** The wizard closed with this availability. */
  closeWizard: (availability: FirstRunAvailability) => set({ availability, wizardAsked: false }),
  hideOffer: () => set({ offerHidden: true }),
  /** For tests: back to a fresh page. */
  reset: () => set(INITIAL),
};

export const useFirstRunOffer = () => useSyncExternalStore(firstRunOfferStore.subscribe, firstRunOfferStore.get);
