// What the buyer's dialogs decide before anything is sent: a line as the line dialog enters it,
// and a delivery's lines as "purchasing.receive" takes them. Pure.
import type { PurchaseLine, PurchaseReceiveLineInput } from '../generated/records';
import { enteredQty, isCalendarDate, lineTotal, unitCostOfPack } from './book';

export type Counting = 'packs' | 'units';

export type LineEntry = {
  counting: Counting;
  qtyText: string;
  /** Blank for no cost. */
  costText: string;
  skuText: string;
};

type Costs = Pick<PurchaseLine, 'qtyMilli' | 'packMilli' | 'unitCostMinor' | 'packCostMinor' | 'supplierSku'>;

export type LineProblem = 'quantity' | 'cost' | 'whole_packs' | 'too_large';

/**
 * The line an entry gives: the quantity in thousandths, the costs (a pack cost and the unit cost it
 * gives, or a unit cost alone) and the trimmed item code. `parseCost` answers minor units or
 * undefined; `withCost` false keeps the costs the line had.
 */
export function enteredLine(entry: LineEntry, packMilli: number | null, before: Pick<PurchaseLine, 'unitCostMinor' | 'packCostMinor'>, withCost: boolean, parseCost: (text: string) => number | undefined): Costs | LineProblem {
  const inPacks = entry.counting === 'packs' && packMilli !== null && packMilli > 0;
  const qtyMilli = enteredQty(entry.qtyText, inPacks ? packMilli : null);
  if (qtyMilli === null) return 'quantity';
  let costs = { unitCostMinor: before.unitCostMinor, packCostMinor: before.packCostMinor };
  if (withCost) {
    const typed = entry.costText.trim();
    if (typed === '') costs = { unitCostMinor: null, packCostMinor: null };
    else {
      const cost = parseCost(typed);
      if (cost === undefined || cost < 0 || !Number.isSafeInteger(cost)) return 'cost';
      if (inPacks) {
        const unit = unitCostOfPack(cost, packMilli);
        if (unit === null) return 'too_large';
        costs = { unitCostMinor: unit, packCostMinor: cost };
      } else costs = { unitCostMinor: cost, packCostMinor: null };
    }
  }
  const sku = entry.skuText.trim();
  const line = { qtyMilli, packMilli, ...costs, supplierSku: sku === '' ? null : sku };
  const total = lineTotal(line);
  if (!total.ok && total.why !== 'not_quoted') return total.why;
  return line;
}

/** The entry a line starts from: in packs when it comes in packs and is whole packs of them. */
export function entryOf(line: Costs, qtyDigits: (milli: number) => string, moneyText: (minor: number) => string): LineEntry {
  const pack = line.packMilli;
  const inPacks = pack !== null && pack > 0 && line.qtyMilli % pack === 0 && (line.packCostMinor !== null || line.unitCostMinor === null);
  const cost = inPacks ? line.packCostMinor : line.unitCostMinor;
  return {
    counting: inPacks ? 'packs' : 'units',
    qtyText: inPacks ? String(line.qtyMilli / pack) : qtyDigits(line.qtyMilli),
    costText: cost === null ? '' : moneyText(cost),
    skuText: line.supplierSku ?? '',
  };
}

export type DeliveryChoice = {
  line: Pick<PurchaseLine, 'id' | 'stockUnitId'>;
  outstandingMilli: number;
  entered: Pick<PurchaseLine, 'qtyMilli' | 'packMilli' | 'unitCostMinor' | 'packCostMinor'>;
  lot: string;
  expiry: string;
};

export type DeliveryProblem = 'nothing' | 'too_much' | 'expiry';

/** The lines of a delivery as they are sent, or what keeps it from being sent. */
export function deliveryLines(chosen: readonly DeliveryChoice[], fields: readonly string[]): PurchaseReceiveLineInput[] | DeliveryProblem {
  if (chosen.length === 0) return 'nothing';
  if (chosen.some((c) => c.entered.qtyMilli > c.outstandingMilli)) return 'too_much';
  const expiries = fields.includes('expiry');
  if (expiries && chosen.some((c) => c.expiry.trim() !== '' && !isCalendarDate(c.expiry.trim()))) return 'expiry';
  return chosen.map((c) => {
    const lot = fields.includes('lot') ? c.lot.trim() : '';
    const expiry = expiries ? c.expiry.trim() : '';
    const { packMilli, packCostMinor, unitCostMinor } = c.entered;
    return {
      purchaseLineId: c.line.id,
      delivery: {
        stockUnitId: c.line.stockUnitId,
        qtyMilli: c.entered.qtyMilli,
        ...(lot !== '' ? { lot } : {}),
        ...(expiry !== '' ? { expiresAt: expiry } : {}),
        ...(packMilli !== null ? { packMilli } : {}),
        ...(packCostMinor !== null ? { packCostMinor } : {}),
        ...(unitCostMinor !== null ? { unitCostMinor } : {}),
      },
    };
  });
}
