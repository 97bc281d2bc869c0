// The shelf's two paper documents as table pages: the count sheet a stocktake is written on,
// and the note of a delivery received.
import type { TablePage } from '../documents/page';
import type { StockUnitView } from '../generated/records';
import { countable } from './derive';
import { formatQty, measureSymbol } from './measures';

type Translate = (key: string, values?: Record<string, unknown>) => string;
export type SheetContext = { headerLines: string[]; date: string; t: Translate };

export function countSheet(units: readonly StockUnitView[], nameOf: (u: StockUnitView) => string, ctx: SheetContext): Omit<TablePage, 'sheet'> {
  const { t } = ctx;
  return {
    headerLines: ctx.headerLines,
    title: t('corvanto.inventory.sheet.count_title'),
    metaRows: [{ label: t('corvanto.inventory.sheet.date'), value: ctx.date }],
    columns: [
      { label: t('corvanto.inventory.sheet.item') },
      { label: t('corvanto.inventory.sheet.unit'), widthMm: 22 },
      { label: t('corvanto.inventory.sheet.on_hand'), widthMm: 26, align: 'right' },
      { label: t('corvanto.inventory.sheet.counted'), widthMm: 30, blank: true },
      { label: t('corvanto.inventory.sheet.note'), widthMm: 44, blank: true },
    ],
    rows: countable(units).map((u) => [
      u.brand ? `${nameOf(u)} (${u.brand})` : nameOf(u),
      measureSymbol(u.unit, t),
      u.onHandMilli === null ? t('corvanto.inventory.sheet.not_counted') : formatQty(u.onHandMilli, null, t),
      '',
      '',
    ]),
    notes: t('corvanto.inventory.sheet.count_note'),
    signatures: [t('corvanto.inventory.sheet.counted_by'), t('corvanto.inventory.sheet.checked_by')],
    pageWord: t('corvanto.inventory.sheet.page'),
  };
}

export type ReceivedLine = { name: string; unit: string | null; qtyMilli: number; cost: string | null; lot: string | null; expiresAt: string | null };

export function goodsReceivedNote(lines: readonly ReceivedLine[], reference: string | null, ctx: SheetContext): Omit<TablePage, 'sheet'> {
  const { t } = ctx;
  const costs = lines.some((l) => l.cost !== null);
  const lots = lines.some((l) => l.lot !== null || l.expiresAt !== null);
  const meta = [{ label: t('corvanto.inventory.sheet.date'), value: ctx.date }];
  if (reference) meta.push({ label: t('corvanto.inventory.sheet.reference'), value: reference });
  return {
    headerLines: ctx.headerLines,
    title: t('corvanto.inventory.sheet.grn_title'),
    metaRows: meta,
    columns: [
      { label: t('corvanto.inventory.sheet.item') },
      { label: t('corvanto.inventory.sheet.unit'), widthMm: 22 },
      { label: t('corvanto.inventory.sheet.qty'), widthMm: 22, align: 'right' },
      ...(costs ? [{ label: t('corvanto.inventory.sheet.unit_cost'), widthMm: 28, align: 'right' as const }] : []),
      ...(lots ? [{ label: t('corvanto.inventory.sheet.lot'), widthMm: 30 }, { label: t('corvanto.inventory.sheet.expires'), widthMm: 26 }] : []),
    ],
    rows: lines.map((l) => [
      l.name,
      measureSymbol(l.unit, t),
      formatQty(l.qtyMilli, null, t),
      ...(costs ? [l.cost ?? ''] : []),
      ...(lots ? [l.lot ?? '', l.expiresAt ?? ''] : []),
    ]),
    signatures: [t('corvanto.inventory.sheet.received_by'), t('corvanto.inventory.sheet.delivered_by')],
    pageWord: t('corvanto.inventory.sheet.page'),
  };
}
