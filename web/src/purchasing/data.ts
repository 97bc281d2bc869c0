// What the buyer's page reads, all in one go and again after each change: the switches, the
// purchasing book, the stock units with their display names and whether orders may be e-mailed.
import { commands } from '../generated/bindings';
import type { PurchasingView, StockUnitView } from '../generated/records';
import { readCatalogItems, readStock } from '../inventory/data';
import { displayName, itemsByUnit } from '../inventory/derive';
import { readSettingOrNull, readSettings } from '../platform/client';
import { unwrapResult } from '../platform/settings';
import { DEFAULT_BRAND } from '../order/catalog/catalog';

export type Purchasing = {
  on: boolean;
  /** A back office approves purchases: drafts go out as requests. */
  managed: boolean;
  book: PurchasingView;
  units: StockUnitView[];
  names: ReadonlyMap<string, string>;
  /** E-mail is on and purchase orders are not switched off. */
  mailable: boolean;
  /** The delivery fields the venue asks for ("lot", "expiry"). */
  fields: readonly string[];
};

export const readBook = async (): Promise<PurchasingView> => unwrapResult(await commands.purchasingBook());

async function readNames(units: readonly StockUnitView[]): Promise<Map<string, string>> {
  const slugs = (await readSettingOrNull('brands'))?.map((b) => b.slug) ?? [];
  const byUnit = itemsByUnit(await readCatalogItems(slugs.length > 0 ? slugs : [DEFAULT_BRAND]));
  return new Map(units.map((u) => [u.id, displayName(u, byUnit)]));
}

export async function readPurchasing(): Promise<Purchasing> {
  const stock = readStock();
  const [book, units, names, read] = await Promise.all([
    readBook(), stock, stock.then(readNames),
    readSettings(['purchasing.enabled', 'purchasing.authority', 'email.enabled', 'email.documents', 'inventory.fields']),
  ]);
  return {
    on: read['purchasing.enabled'] === true,
    managed: read['purchasing.authority']?.trim() === 'backoffice',
    book,
    units,
    names,
    mailable: read['email.enabled'] === true && read['email.documents']?.purchase_order !== false,
    fields: read['inventory.fields'] ?? [],
  };
}

/** An event after which the page reads again. */
export const touchesPurchasing = (type: string) => type.startsWith('purchasing.') || type.startsWith('inventory.') || type === 'config.updated';
