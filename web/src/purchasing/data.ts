// What the buyer's page reads, all in one go and again after each change: the switches, whether
// orders may be e-mailed and the purchasing book, which the page draws, and beside them the stock
// units with their display names, which only a draft needs.
import { commands } from '../generated/bindings';
import type { PurchasingView, StockUnitView } from '../generated/records';
import { displayName, itemsByUnit, readBrandSlugs, readCatalogItems, readStock } from '../inventory';
import { readSettings } from '../platform/client';
import { unwrapResult } from '../platform/settings';

export type Purchasing = {
  on: boolean;
  /** A back office approves purchases: drafts go out as requests. */
  managed: boolean;
  book: PurchasingView;
  /** E-mail is on and purchase orders are not switched off. */
  mailable: boolean;
  /** The delivery fields the venue asks for ("lot", "expiry"). */
  fields: readonly string[];
};

export type Units = { units: StockUnitView[]; names: ReadonlyMap<string, string> };

export const readBook = async (): Promise<PurchasingView> => unwrapResult(await commands.purchasingBook());

export async function readPurchasing(): Promise<Purchasing> {
  const [book, read] = await Promise.all([
    readBook(),
    readSettings(['purchasing.enabled', 'purchasing.authority', 'email.enabled', 'email.documents', 'inventory.fields']),
  ]);
  return {
    on: read['purchasing.enabled'] === true,
    managed: read['purchasing.authority']?.trim() === 'backoffice',
    book,
    mailable: read['email.enabled'] === true && read['email.documents']?.purchase_order !== false,
    fields: read['inventory.fields'] ?? [],
  };
}

/** The stock units a draft may order, named by the catalogs; the book is drawn without waiting for them. */
export async function readUnits(): Promise<Units> {
  // The catalogs that name the units are read beside the stock, not after it: the brands are asked
  // first, so that their short answer comes before the stock's and the catalogs go out at once.
  const named = readBrandSlugs().then(readCatalogItems).then(itemsByUnit);
  const [units, byUnit] = await Promise.all([readStock(), named]);
  return { units, names: new Map(units.map((u) => [u.id, displayName(u, byUnit)])) };
}

/** An event after which the page reads again. */
export const touchesPurchasing = (type: string) => type.startsWith('purchasing.') || type.startsWith('inventory.') || type === 'config.updated';
