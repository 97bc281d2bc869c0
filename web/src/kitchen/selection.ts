// Moving the keyboard selection over the cards on screen, each lane a list of card ids.
import type { Action } from './keys';
import { ticketOfCard } from './lanes';

type Lanes = readonly (readonly string[])[];

function find(lanes: Lanes, id: string | null): [number, number] | null {
  if (id === null) return null;
  for (let l = 0; l < lanes.length; l += 1) {
    const at = lanes[l]!.indexOf(id);
    if (at >= 0) return [l, at];
  }
  return null;
}

const firstCard = (lanes: Lanes) => lanes.find((lane) => lane.length > 0)?.[0] ?? null;

/** The card selected after a movement; the first card for "first" or when nothing is selected. */
export function moveSelection(lanes: Lanes, selected: string | null, action: Action): string | null {
  const at = find(lanes, selected);
  if (action === 'first' || at === null) return firstCard(lanes);
  const [l, i] = at;
  const lane = lanes[l]!;
  if (action === 'prev') return lane[Math.max(0, i - 1)]!;
  if (action === 'next') return lane[Math.min(lane.length - 1, i + 1)]!;
  if (action === 'lane_prev' || action === 'lane_next') {
    const step = action === 'lane_prev' ? -1 : 1;
    for (let k = l + step; k >= 0 && k < lanes.length; k += step) {
      const other = lanes[k]!;
      if (other.length > 0) return other[Math.min(i, other.length - 1)]!;
    }
  }
  return selected;
}

/** Where the selection goes when its card left: the same ticket elsewhere, the card now in its place, else the first. */
export function reselect(before: Lanes, after: Lanes, selected: string | null): string | null {
  if (selected === null || find(after, selected)) return selected;
  const ticket = ticketOfCard(selected);
  const same = after.flat().find((id) => ticketOfCard(id) === ticket);
  if (same) return same;
  const at = find(before, selected);
  if (at) {
    const lane = after[at[0]];
    if (lane && lane.length > 0) return lane[Math.min(at[1], lane.length - 1)]!;
  }
  return firstCard(after);
}
