// What the customer display shows, as a reducer over what it hears: live focus events from its
// till, the one focus question asked at start, order fetches and the thank-you timer.
import type { OrderView } from '../generated/records';
import type { OrderDisplayConfig } from './settings';

export const THANKS_MS = 8_000;

export type DisplayState = {
  focus: string | null;
  /** A live focus event has arrived: the start-up question's answer no longer counts. */
  live: boolean;
  order: OrderView | null;
  /** The closed order whose thank-you timer runs. */
  thanksFor: string | null;
};

export type DisplayAction =
  | { type: 'focus'; orderId: string | null }
  | { type: 'asked'; orderId: string | null }
  | { type: 'fetched'; orderId: string; order: OrderView | null }
  | { type: 'thanks-elapsed'; orderId: string };

export const initialDisplayState: DisplayState = { focus: null, live: false, order: null, thanksFor: null };

export function displayReducer(state: DisplayState, action: DisplayAction): DisplayState {
  switch (action.type) {
    case 'focus':
      return {
        focus: action.orderId,
        live: true,
        order: state.order?.id === action.orderId ? state.order : null,
        thanksFor: null,
      };
    case 'asked':
      // A late answer never overrides what the till said since, nor clears a focus.
      return state.live || action.orderId === null ? state : { ...state, focus: action.orderId };
    case 'fetched': {
      const order = action.order;
      if (action.orderId !== state.focus || order === null) return state;
      if (order.status === 'voided' || order.status === 'written_off') {
        return { ...state, focus: null, order: null, thanksFor: null };
      }
      if (order.status === 'closed') return { ...state, order, thanksFor: state.thanksFor ?? order.id };
      return { ...state, order };
    }
    case 'thanks-elapsed':
      if (state.focus !== action.orderId) return state.thanksFor === action.orderId ? { ...state, thanksFor: null } : state;
      return { ...state, focus: null, order: null, thanksFor: null };
  }
}

const liveLines = (order: OrderView) => order.items.filter((item) => item.status !== 'voided');

/** The order on screen, or null for the idle picture. */
export function shownOrder(state: DisplayState, config: Pick<OrderDisplayConfig, 'orderTypes'>): OrderView | null {
  const order = state.order;
  if (!order || order.id !== state.focus) return null;
  if (!config.orderTypes.some((kind) => kind === order.orderType)) return null;
  if (order.status === 'open' && liveLines(order).length === 0) return null;
  return order;
}

export type DisplayPhase = 'idle' | 'ringing-up' | 'thank-you';

export function displayPhase(order: OrderView | null): DisplayPhase {
  if (!order) return 'idle';
  return order.status === 'closed' ? 'thank-you' : 'ringing-up';
}

export function liveLineCount(order: OrderView | null): number {
  return order ? liveLines(order).length : 0;
}
