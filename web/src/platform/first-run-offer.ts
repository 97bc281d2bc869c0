// The offer to set the venue up, for a master whose first-run wizard was skipped. The root works
// out whether the wizard is reachable; the till shows the offer at its top until it is hidden,
// which lasts for the page's life.
import { useSyncExternalStore } from 'react';

import { recordStore } from './record-store';

export type FirstRunAvailability = 'run' | 'reachable' | 'closed' | null;
export type FirstRunOffer = {
  availability: FirstRunAvailability;
  offerHidden: boolean;
  /** The offer was tapped: the wizard was asked for. */
  wizardAsked: boolean;
};

const INITIAL: FirstRunOffer = { availability: null, offerHidden: false, wizardAsked: false };
const { get, subscribe, set } = recordStore(INITIAL);

export const firstRunOfferStore = {
  get,
  subscribe,
  setAvailability: (availability: FirstRunAvailability) => set({ availability }),
  openWizard: () => set({ wizardAsked: true }),
  /** The wizard closed with this availability. */
  closeWizard: (availability: FirstRunAvailability) => set({ availability, wizardAsked: false }),
  hideOffer: () => set({ offerHidden: true }),
  /** For tests: back to a fresh page. */
  reset: () => set(INITIAL),
};

export const useFirstRunOffer = () => useSyncExternalStore(firstRunOfferStore.subscribe, firstRunOfferStore.get);
