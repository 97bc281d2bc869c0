import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { firstRunOfferStore, type FirstRunAvailability } from '../platform/first-run-offer';
import { mount, type Mounted } from '../testing/dom';
import { FirstRunOfferStrip } from './FirstRunOfferStrip';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  act(() => firstRunOfferStore.reset());
});

const OFFER = 'Set this venue up in a couple of minutes';
const named = (name: string) =>
  [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name) as HTMLButtonElement | undefined;

describe('the first-run offer on the till', () => {
  it.each<[FirstRunAvailability, boolean]>([
    [null, false],
    ['run', false],
    ['closed', false],
    ['reachable', true],
  ])('with availability %s the offer is shown: %s', async (availability, shown) => {
    firstRunOfferStore.setAvailability(availability);
    view = await mount(<FirstRunOfferStrip />);
    expect(named(OFFER) !== undefined).toBe(shown);
  });

  it('a tap asks for the wizard until it closes; hiding it lasts until the availability is worked out again', async () => {
    view = await mount(<FirstRunOfferStrip />);
    await act(async () => firstRunOfferStore.setAvailability('reachable'));
    await act(async () => named(OFFER)!.click());
    expect(firstRunOfferStore.get().wizardAsked).toBe(true);
    await act(async () => firstRunOfferStore.closeWizard('reachable'));
    expect(firstRunOfferStore.get()).toMatchObject({ wizardAsked: false, availability: 'reachable' });
    expect(named(OFFER)).toBeDefined();
    await act(async () => named('Hide the set-up offer')!.click());
    expect(view.container.textContent).toBe('');
    // A profile change recomputes the availability; the offer stays hidden for the page's life.
    await act(async () => firstRunOfferStore.setAvailability('reachable'));
    expect(view.container.textContent).toBe('');
  });
});
