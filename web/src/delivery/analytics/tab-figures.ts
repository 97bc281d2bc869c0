// Every figure the analytics tab shows, worked out in one place from the report rows and the
// venue's inputs, so that the work can run away from the page's thread (figures.worker.ts): the
// page then holds only what the cards draw, never the tens of thousands of rows.
import type { PlatformItemRow, PlatformOrderRow } from '../../generated/records';
import {
  arrivals, dishes, formatPercentiles, platformCosts, reportedCampaigns, summarisePlatforms,
  type Arrivals, type Dish, type PlatformCost, type PlatformSummary, type ReportedCampaigns,
} from './figures';
import { measureCampaign, type CampaignMeasure } from './measure';
import type { DeclaredCampaign, TermsByListing } from './terms';

/** The dishes the tab lists; the rest is only counted. */
export const DISHES_SHOWN = 15;

export type FigureInputs = {
  rolloverHour: number;
  currency: string | null;
  vatBp: number;
  terms: TermsByListing;
  campaigns: DeclaredCampaign[];
  /** Every holiday's date: a declared campaign's days and baseline leave them out. */
  holidays: string[];
};

/** A platform's summary with its times as the speed card shows them, not the times themselves. */
export type PlatformFigures = Omit<PlatformSummary, 'acceptSeconds' | 'readySeconds'> & { accept: string; ready: string };

export type OrderFigures = {
  /** How many orders the range holds. */
  orders: number;
  platforms: PlatformFigures[];
  arrivals: Arrivals;
  costs: PlatformCost[];
  reported: ReportedCampaigns[];
  /** Each bridge venue and platform the range's orders name, once. */
  listings: { bridgeVenueId: string; platform: string }[];
};

export type ItemFigures = { dishes: Dish[]; dishCount: number };

export type RangeAsked = { from: string; to: string; excluded: string[]; inputs: FigureInputs };

// The order figures in two halves of about the same work, each worked out on a thread of its own.
export type OrderCounts = Pick<OrderFigures, 'orders' | 'platforms' | 'arrivals' | 'listings'>;
export type OrderMoney = Pick<OrderFigures, 'costs' | 'reported'>;

export function orderCounts(rows: readonly PlatformOrderRow[], asked: RangeAsked): OrderCounts {
  const listings = new Map<string, { bridgeVenueId: string; platform: string }>();
  for (const r of rows) if (r.bridgeVenueId) listings.set(`${r.bridgeVenueId}::${r.platform}`, { bridgeVenueId: r.bridgeVenueId, platform: r.platform });
  return {
    orders: rows.length,
    platforms: summarisePlatforms(rows).map(({ acceptSeconds, readySeconds, ...summary }) => ({
      ...summary, accept: formatPercentiles(acceptSeconds), ready: formatPercentiles(readySeconds),
    })),
    arrivals: arrivals(rows, asked.from, asked.to, asked.inputs.rolloverHour, new Set(asked.excluded)),
    listings: [...listings.values()],
  };
}

export function orderMoney(rows: readonly PlatformOrderRow[], inputs: FigureInputs): OrderMoney {
  return { costs: platformCosts(rows, inputs.terms, inputs.currency, inputs.vatBp), reported: reportedCampaigns(rows) };
}

export function itemFigures(items: readonly PlatformItemRow[]): ItemFigures {
  const all = dishes(items);
  return { dishes: all.slice(0, DISHES_SHOWN), dishCount: all.length };
}

/** Each declared campaign's measure, by id, over the rows that reach back weeks before it. */
export function campaignFigures(rows: readonly PlatformOrderRow[], inputs: FigureInputs, today: string): Record<string, CampaignMeasure> {
  const holidays = new Set(inputs.holidays);
  return Object.fromEntries(inputs.campaigns.map((c) => [c.id, measureCampaign(c, inputs.campaigns, rows, holidays, today)]));
}

/** The rows of a wider read that fall in the range, by business date. */
export function inRange(rows: readonly PlatformOrderRow[], from: string, to: string): PlatformOrderRow[] {
  return rows.filter((r) => r.businessDate >= from && r.businessDate <= to);
}

// ---- the figures' side of the thread boundary ---------------------------------------------------

/** What the page asks: a report's answer kept under a name, or figures over kept answers. */
export type FiguresAsk =
  | { kind: 'keep'; rows: 'orders' | 'items'; name: string; text: string }
  | { kind: 'drop'; name: string }
  | { kind: 'counts' | 'money'; name: string; within: boolean; asked: RangeAsked }
  | { kind: 'items'; name: string }
  | { kind: 'campaigns'; name: string; inputs: FigureInputs; today: string };

export type FiguresValues = { keep: number; drop: null; counts: OrderCounts; money: OrderMoney; items: ItemFigures; campaigns: Record<string, CampaignMeasure> };
export type FiguresAnswer = { [K in keyof FiguresValues]: { ok: true; kind: K; value: FiguresValues[K] } }[keyof FiguresValues] | { ok: false; error: string };

/**
 * The kept report answers and the figures over them. A report is read once, when it is kept; the
 * figures are worked out again over the kept rows whenever the venue's inputs change.
 */
export function figuresDesk(): (ask: FiguresAsk) => FiguresAnswer {
  const orders = new Map<string, PlatformOrderRow[]>();
  const items = new Map<string, PlatformItemRow[]>();
  const keptIn = <R>(kept: Map<string, R[]>, name: string): R[] => {
    const rows = kept.get(name);
    if (!rows) throw new Error(`report-not-kept:${name}`);
    return rows;
  };
  return (ask) => {
    try {
      switch (ask.kind) {
        case 'keep': {
          const rows: unknown = JSON.parse(ask.text);
          if (!Array.isArray(rows)) throw new Error('report-not-a-list');
          if (ask.rows === 'orders') orders.set(ask.name, rows);
          else items.set(ask.name, rows);
          return { ok: true, kind: 'keep', value: rows.length };
        }
        case 'drop':
          orders.delete(ask.name);
          items.delete(ask.name);
          return { ok: true, kind: 'drop', value: null };
        case 'counts':
        case 'money': {
          const kept = keptIn(orders, ask.name);
          const rows = ask.within ? kept : inRange(kept, ask.asked.from, ask.asked.to);
          return ask.kind === 'counts'
            ? { ok: true, kind: 'counts', value: orderCounts(rows, ask.asked) }
            : { ok: true, kind: 'money', value: orderMoney(rows, ask.asked.inputs) };
        }
        case 'items':
          return { ok: true, kind: 'items', value: itemFigures(keptIn(items, ask.name)) };
        case 'campaigns':
          return { ok: true, kind: 'campaigns', value: campaignFigures(keptIn(orders, ask.name), ask.inputs, ask.today) };
      }
    } catch (failure) {
      return { ok: false, error: failure instanceof Error ? failure.message : String(failure) };
    }
  };
}
