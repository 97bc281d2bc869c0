// A stock row of the shelf's read, every member given, for the stock screens' tests.
import type { StockUnitView } from '../generated/records';

export function unit(over: Partial<StockUnitView> = {}): StockUnitView {
  return {
    id: 'unit:a', brand: null, catalogItemId: null, name: 'Flour', unit: 'kg', onHandMilli: 1000, reservedMilli: 0, inKitchenMilli: 0,
    countedAt: null, nextExpiry: null, updatedAt: null, location: null, archivedAt: null, packMilli: null, packCode: null,
    reorderMilli: null, parMilli: null, costMilli: null, costSource: null, components: [], yieldMilli: null, mode: null, ...over,
  };
}

