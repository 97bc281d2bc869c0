// The purchase order on paper: the buyer, the order's reference and status, where to deliver, the
// supplier as the order copied it, one row per line and, for those who may see costs, the quoted
// totals. Built from the order alone, so a preview shows it as it was issued. Pure.
import type { TablePage } from '../documents/page';
import type { PurchaseOrder, Supplier } from '../generated/records';
import { formatQty } from '../inventory';
import { lineTotal, orderTotal, type Figure } from './book';

type Translate = (key: string, values?: Record<string, unknown>) => string;
export type DocumentContext = { t: Translate; seesCosts: boolean; money: (minor: number, currency: string) => string };

const P = 'corvanto.purchasing.';
const ADDRESS_PARTS = ['line1', 'line2', 'city', 'postcode', 'region', 'instructions', 'phone'] as const;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const filled = (parts: readonly unknown[]): string[] => parts.flatMap((p) => (typeof p === 'string' && p.trim() !== '' ? [p.trim()] : []));

/** The lines of the address to deliver to: the deliveries address, else the trading one; none when the text does not read. */
export function deliverToLines(deliveryAddresses: string | null): string[] {
  if (deliveryAddresses === null) return [];
  let read: unknown;
  try {
    read = JSON.parse(deliveryAddresses);
  } catch {
    return [];
  }
  if (!isObject(read)) return [];
  const addresses = read;
  const pick = (key: 'deliveries' | 'trading') => {
    const doc = addresses[key];
    return isObject(doc) ? filled(ADDRESS_PARTS.map((part) => doc[part])) : [];
  };
  const deliveries = pick('deliveries');
  return deliveries.length > 0 ? deliveries : pick('trading');
}

export const identifierText = (i: { country: string; kind: string; value: string }) => `${i.country.trim()} ${i.kind.trim()}: ${i.value.trim()}`;

export function supplierLines(s: Supplier): string[] {
  return filled([s.name, ...s.address.split('\n'), s.email, s.phone, ...(s.identifiers ?? []).map(identifierText)]);
}

export function figureText(figure: Figure, currency: string, ctx: DocumentContext): string {
  if (figure.ok) return ctx.money(figure.minor, currency);
  return ctx.t(`${P}figure_${figure.why}`);
}

export const documentFileName = (order: Pick<PurchaseOrder, 'id'>) => `purchase-${order.id}`;

/** Rows of a label and several lines: the label on the first only. */
const labelled = (label: string, lines: string[]) => lines.map((value, i) => ({ label: i === 0 ? label : '', value }));

export function purchaseDocument(order: PurchaseOrder, ctx: DocumentContext): Omit<TablePage, 'sheet'> {
  const { t } = ctx;
  const notes = [order.note.trim()];
  if (ctx.seesCosts) notes.push(`${t(`${P}doc.quoted_total`)}: ${figureText(orderTotal(order.lines), order.currency, ctx)}`);
  notes.push(t(`${P}hint_issue`));
  return {
    headerLines: filled([order.buyerName]),
    title: t(`${P}doc.title`),
    metaRows: [
      { label: t(`${P}doc.reference`), value: order.reference.trim() || order.id },
      { label: t(`${P}doc.status`), value: t(`${P}status_${order.status}`) },
      ...labelled(t(`${P}doc.deliver_to`), deliverToLines(order.deliveryAddresses)),
      ...labelled(t(`${P}doc.supplier`), supplierLines(order.supplier)),
    ],
    columns: [
      { label: t(`${P}doc.name`) },
      { label: t(`${P}doc.quantity`), widthMm: 30, align: 'right' },
      ...(ctx.seesCosts ? [{ label: t(`${P}doc.quoted_total`), widthMm: 40, align: 'right' as const }] : []),
    ],
    rows: order.lines.map((line) => [
      filled([line.name, line.supplierSku]).join(' · '),
      formatQty(line.qtyMilli, line.measure, t),
      ...(ctx.seesCosts ? [figureText(lineTotal(line), order.currency, ctx)] : []),
    ]),
    notes: notes.filter((n) => n !== '').join('\n'),
    pageWord: t(`${P}doc.page`),
  };
}
