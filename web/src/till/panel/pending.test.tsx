// The cards of additions under way: shown only once the master has kept one waiting.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { mount, type Mounted } from '../../testing/dom';
import { PENDING_CARD_MS, useWaitedCards } from './OrderSidePanel';

type Card = { id: number; name: string };
let shown: Card[] = [];
function Probe({ cards }: { cards: Card[] }) {
  shown = useWaitedCards(cards);
  return null;
}

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  vi.useRealTimers();
});

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const names = () => shown.map((card) => card.name);

describe('the cards of additions under way', () => {
  it('show once the addition has waited, never for one answered before, each on its own clock', async () => {
    vi.useFakeTimers();
    const soup = { id: 1, name: 'Soup' };
    const tea = { id: 2, name: 'Tea' };
    view = await mount(<Probe cards={[soup]} />);
    await wait(PENDING_CARD_MS - 1);
    expect(names()).toEqual([]);
    await view.rerender(<Probe cards={[soup, tea]} />);
    await wait(1);
    expect(names()).toEqual(['Soup']);
    // Soup answered; tea is still on its own clock.
    await view.rerender(<Probe cards={[tea]} />);
    expect(names()).toEqual([]);
    await wait(PENDING_CARD_MS);
    expect(names()).toEqual(['Tea']);
    // An addition answered within the wait never shows, not even once its wait is over.
    const bread = { id: 3, name: 'Bread' };
    await view.rerender(<Probe cards={[tea, bread]} />);
    await view.rerender(<Probe cards={[tea]} />);
    await wait(PENDING_CARD_MS * 2);
    expect(names()).toEqual(['Tea']);
  });
});
