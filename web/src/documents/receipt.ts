// What a guest takes away, as roll documents: the receipt and the bill of an order, the receipt or
// bill of one split check, and the gift receipt without prices. Words come through `t` from the
// "receipt" texts; amounts are integer minor units, formatted by the caller's formatter.
import type { CheckView, OrderItemView, OrderView } from '../generated/records';
import { ERASED_GUEST } from '../format/guest-name';
import { orderLabel } from '../format/order-label';
import { shareLineText, sharePartText, type ShareOf } from './share';
import { paidPerLine } from './return-math';
import { loyaltyLinkLines, loyaltyPrintedRows, type LoyaltyReceiptBlock } from './loyalty-rows';
import { centred, foldText, PAPER, plainAmount, receiptNumberText, rollDate, rollTime, rule, wrapWords, type PaperWidth, type RollDateFormat, type ThermalDoc, type ThermalItem, type ThermalRow } from './roll';

export type ReceiptSettings = {
  headerLines?: string[];
  footerLines?: string[];
  dateFormat?: RollDateFormat;
  timeFormat?: '24h' | '12h';
  currencyStyle?: string;
};
export type DocContext = {
  t: (key: string, values?: Record<string, unknown>) => string;
  venueName: string;
  vatRateBp: number;
  /** The currency's minor digits. */
  digits: number;
  /** The venue setting "appearance.signature" is not "off". */
  signature: boolean;
  zone?: string;
};
export type Variant = 'receipt' | 'bill';

const METHOD_KEYS: Record<string, string> = {
  cash: 'receipt.method_cash',
  card: 'receipt.method_card',
  platform: 'receipt.method_platform',
  other: 'receipt.method_other',
  deposit: 'receipt.method_deposit',
};
const methodName = (method: string, ctx: DocContext) => ctx.t(METHOD_KEYS[method] ?? 'receipt.method_other');

const counted = (line: { status: string }) => line.status !== 'voided' && line.status !== 'comped';
const halfAwayFromZero = (value: number) => Math.sign(value) * Math.round(Math.abs(value));

function dateRows(instant: string, settings: ReceiptSettings, ctx: DocContext) {
  return [
    { label: ctx.t('receipt.date'), value: rollDate(instant, settings.dateFormat, ctx.zone) },
    { label: ctx.t('receipt.time'), value: rollTime(instant, settings.timeFormat, ctx.zone) },
  ];
}

function header(settings: ReceiptSettings, ctx: DocContext): string[] {
  return settings.headerLines?.length ? settings.headerLines : [ctx.venueName];
}

function footer(settings: ReceiptSettings, ctx: DocContext): string[] {
  const lines = settings.footerLines?.length ? [...settings.footerLines] : [ctx.t('receipt.thank_you')];
  if (ctx.signature) lines.push(ctx.t('receipt.powered_by'));
  return lines;
}

function measuredText(line: OrderItemView, digits: number): string {
  const qty = (line.qtyMilli / 1000).toFixed(3).replace(/\.?0+$/, '');
  const unit = line.measure ?? '';
  const basis = line.priceBasis > 1 ? `${line.priceBasis} ${unit}` : unit;
  return `${qty} ${unit} x ${plainAmount(line.unitPriceMinor, digits)}/${basis}`;
}

function itemOf(line: OrderItemView, order: OrderView, ctx: DocContext): ThermalItem {
  const sublines: ThermalItem['sublines'] = [];
  const measured = line.measure !== null;
  if (measured) sublines.push({ text: measuredText(line, ctx.digits) });
  const vatRemoved = line.vatRemovedMinor > 0 && !measured && line.qty > 0;
  for (const m of line.modifiers) {
    const text = `${m.kind === 'remove' ? 'NO ' : '+ '}${m.name}`;
    if (m.priceDeltaMinor === 0 || vatRemoved) sublines.push({ text });
    else if (measured) sublines.push({ text, amount: halfAwayFromZero((m.priceDeltaMinor * line.qtyMilli) / 1000 / Math.max(1, line.priceBasis)) });
    else sublines.push({ text, amount: m.priceDeltaMinor * line.qty });
  }
  if (line.status === 'comped') sublines.push({ text: ctx.t('receipt.comp'), amount: -line.lineTotalMinor });
  else for (const d of order.discounts.filter((x) => x.orderItemId === line.id)) sublines.push({ text: ctx.t('receipt.discount'), amount: -d.amountMinor });
  const title = line.name;
  if (measured) return { title, qty: 1, unitPrice: line.lineTotalMinor, total: line.lineTotalMinor, sublines };
  // The unit price stands alone; what the modifiers add shows on their own sublines.
  const unitPrice = vatRemoved ? Math.round(line.lineTotalMinor / line.qty) : line.unitPriceMinor;
  return { title, qty: line.qty, unitPrice, total: line.lineTotalMinor, sublines };
}

const fixedCharges = (order: OrderView) => order.charges.filter((c) => !c.removed && c.kind !== 'discount' && c.basis !== 'percent' && c.amountMinor > 0);

/** Gross amounts per VAT rate after discounts, with the VAT each contains. */
export function vatBreakdown(order: OrderView, venueRateBp: number): { bp: number; gross: number; vat: number; net: number }[] {
  const gross = new Map<number, number>();
  const add = (bp: number, amount: number) => gross.set(bp, (gross.get(bp) ?? 0) + amount);
  for (const line of order.items.filter(counted)) {
    const bp = line.vatBp ?? venueRateBp;
    add(bp, line.lineTotalMinor);
    for (const d of order.discounts.filter((x) => x.orderItemId === line.id)) add(bp, -d.amountMinor);
  }
  const charges = order.charges.filter((c) => !c.removed && c.kind !== 'discount').reduce((s, c) => s + c.amountMinor, 0);
  if (charges) add(order.vatExempt ? 0 : venueRateBp, charges);
  const spread =
    order.discounts.filter((d) => d.orderItemId === null).reduce((s, d) => s + d.amountMinor, 0) +
    order.charges.filter((c) => !c.removed && c.kind === 'discount').reduce((s, c) => s + c.amountMinor, 0);
  const rates = [...gross].filter(([, amount]) => amount > 0).sort((a, b) => b[1] - a[1] || a[0] - b[0]);
  const whole = rates.reduce((s, [, a]) => s + a, 0);
  let taken = 0;
  const after = rates.map(([bp, amount], i) => {
    if (i === 0) return [bp, amount] as const;
    const part = whole === 0 ? 0 : Math.round((spread * amount) / whole);
    taken += part;
    return [bp, amount - part] as const;
  });
  if (after.length > 0) after[0] = [after[0]![0], after[0]![1] - (spread - taken)];
  return after
    .filter(([, amount]) => amount > 0)
    .sort((a, b) => a[0] - b[0])
    .map(([bp, amount]) => {
      const vat = Math.round((amount * bp) / (10000 + bp));
      return { bp, gross: amount, vat, net: amount - vat };
    });
}

const percentText = (bp: number) => String(bp / 100);

type Body = Pick<ThermalDoc, 'metaRows' | 'items' | 'totalRows' | 'paymentRows' | 'messages'>;

/** The header, title, items heading and footer every receipt-like document shares. */
function framed(body: Body, variant: Variant, copy: boolean, settings: ReceiptSettings, ctx: DocContext): ThermalDoc {
  const title = ctx.t(variant === 'receipt' ? 'receipt.title_receipt' : 'receipt.title_bill');
  return {
    ...body,
    headerLines: header(settings, ctx),
    title: copy ? `${title} — ${ctx.t('receipt.copy')}` : title,
    itemsHeading: ctx.t('receipt.items'),
    footerLines: footer(settings, ctx),
  };
}

/** A part of a split bill's shares as one item, saying what it is a share of. */
function shareItem(lines: OrderItemView[], order: OrderView, share: ShareOf | null, ctx: DocContext): ThermalItem {
  const total = lines.reduce((s, l) => s + l.lineTotalMinor, 0);
  const number = share?.number ?? order.orderNumber;
  const sublines: ThermalItem['sublines'] = share
    ? [{ text: sharePartText(share, ctx.t, 'receipt') }, ...share.lines.map((l) => ({ text: shareLineText(l, ' x ') }))]
    : [];
  return { title: `${ctx.t('receipt.share_of_order')}${number !== null ? ` #${number}` : ''}`, qty: 1, unitPrice: total, total, sublines };
}

/** A member's rows close the payments of a receipt, and their link leads the messages; a bill has
 *  neither, whatever was read. */
function pushLoyalty(paymentRows: ThermalRow[], messages: string[], loyalty: readonly LoyaltyReceiptBlock[], settings: ReceiptSettings, ctx: DocContext) {
  paymentRows.push(...loyaltyPrintedRows(loyalty, ctx.t, (day) => rollDate(day, settings.dateFormat, ctx.zone)));
  messages.push(...loyaltyLinkLines(loyalty, ctx.t));
}

export function receiptDoc(
  order: OrderView, settings: ReceiptSettings, variant: Variant, stamp: string | null, copy: boolean, ctx: DocContext,
  share: ShareOf | null = null, loyalty: readonly LoyaltyReceiptBlock[] = [],
): ThermalDoc {
  const { t } = ctx;
  const time = variant === 'receipt' ? (order.closedAt ?? stamp ?? order.openedAt) : (stamp ?? order.openedAt);
  const metaRows = [...dateRows(time, settings, ctx), { label: t('receipt.order'), value: orderLabel(order) }];
  const number = receiptNumberText(order);
  if (number !== null) metaRows.push({ label: t('receipt.receipt_no'), value: number });
  if (order.tableId) metaRows.push({ label: t('receipt.table'), value: order.tableId });
  else if (order.tabName) metaRows.push({ label: t('receipt.table'), value: order.tabName });

  const printed = order.items.filter((l) => l.status !== 'voided');
  // A share stands as one item however many tax groups it was divided over.
  const shares = printed.filter((l) => l.source === 'share');
  const items = printed.filter((l) => l.source !== 'share').map((line) => itemOf(line, order, ctx));
  if (shares.length > 0) items.unshift(shareItem(shares, order, share, ctx));
  for (const c of fixedCharges(order)) {
    const qty = c.basis === 'fixed_per_guest' ? Math.max(1, order.guestCount ?? 1) : 1;
    items.push({ title: c.label, qty, unitPrice: c.unitAmountMinor ?? c.amountMinor, total: c.amountMinor });
  }

  const totalRows: { label: string; amount: number }[] = [];
  const liveCharges = order.charges.filter((c) => !c.removed);
  if (order.discounts.length > 0 || liveCharges.length > 0) {
    const subtotal = order.items.filter(counted).reduce((s, l) => s + l.lineTotalMinor, 0) + fixedCharges(order).reduce((s, c) => s + c.amountMinor, 0);
    totalRows.push({ label: t('receipt.subtotal'), amount: subtotal });
    const orderDiscounts = order.discounts.filter((d) => d.orderItemId === null).reduce((s, d) => s + d.amountMinor, 0);
    if (orderDiscounts > 0) totalRows.push({ label: t('receipt.discount'), amount: -orderDiscounts });
  }
  for (const c of liveCharges.filter((x) => x.kind === 'discount')) totalRows.push({ label: c.percentBp ? `${c.label} (${percentText(c.percentBp)}%)` : c.label, amount: -c.amountMinor });
  for (const c of liveCharges.filter((x) => x.kind !== 'discount' && x.basis === 'percent'))
    totalRows.push({ label: c.percentBp ? `${c.label} (${percentText(c.percentBp)}%)` : c.label, amount: c.amountMinor });
  for (const row of vatBreakdown(order, ctx.vatRateBp)) if (row.bp > 0) totalRows.push({ label: `${t('receipt.vat')} ${percentText(row.bp)}%`, amount: row.vat });
  totalRows.push({ label: t('receipt.total'), amount: order.totalMinor });

  const messages: string[] = [];
  const paymentRows: ThermalRow[] = [];
  if (variant === 'receipt') {
    const rounding = order.tenders.reduce((s, x) => s + x.roundingMinor, 0);
    if (rounding !== 0) totalRows.push({ label: t('receipt.rounding'), amount: rounding });
    for (const tender of order.tenders) {
      let label = methodName(tender.method, ctx);
      if (tender.method === 'platform' && tender.platform) label += ` (${tender.platform})`;
      if (tender.terminalReceiptRef) label += ` · ${t('receipt.terminal_ref')} ${tender.terminalReceiptRef}`;
      paymentRows.push({ label, amount: tender.amountMinor });
    }
    const tips = order.tenders.reduce((s, x) => s + x.tipMinor, 0);
    if (tips > 0) paymentRows.push({ label: t('receipt.tip'), amount: tips });
    const change = order.tenders.reduce((s, x) => s + x.changeMinor, 0);
    if (change > 0) paymentRows.push({ label: t('receipt.change'), amount: change });
    pushLoyalty(paymentRows, messages, loyalty, settings, ctx);
  } else {
    const due = order.totalMinor - order.paidMinor;
    totalRows.push({ label: t('receipt.amount_due'), amount: due });
    if (due > 0) messages.push(t('receipt.unpaid'));
  }
  if (copy) messages.push(t('receipt.copy'));
  if (order.vatExempt) messages.push(order.vatExemption?.reference ? `${t('receipt.vat_exempt')}: ${order.vatExemption.reference}` : t('receipt.vat_exempt'));

  return framed({ metaRows, items, totalRows, paymentRows, messages }, variant, copy, settings, ctx);
}

export function checkDoc(
  order: OrderView, check: CheckView, position: { n: number; of: number }, settings: ReceiptSettings, variant: Variant, stamp: string, ctx: DocContext,
  loyalty: readonly LoyaltyReceiptBlock[] = [],
): ThermalDoc {
  const { t } = ctx;
  const metaRows = [
    ...dateRows(stamp, settings, ctx),
    { label: t('receipt.order'), value: orderLabel(order) },
    { label: t('receipt.check'), value: t('receipt.check_of', { n: position.n, of: position.of }) },
  ];
  if (order.tableId) metaRows.push({ label: t('receipt.table'), value: order.tableId });
  // An erased guest's mark is no name to print.
  if (check.customerDisplayName && check.customerDisplayName !== ERASED_GUEST) metaRows.push({ label: t('receipt.customer'), value: check.customerDisplayName });
  const byId = new Map(order.items.map((l) => [l.id, l]));
  const items: ThermalItem[] = check.lines.map((cl) => {
    const line = byId.get(cl.orderItemId);
    return {
      title: line?.name ?? '',
      qty: cl.qty,
      unitPrice: cl.qty === 0 ? cl.amountMinor : Math.round(cl.amountMinor / cl.qty),
      total: cl.amountMinor,
      sublines: (line?.modifiers ?? []).map((m) => ({ text: `${m.kind === 'remove' ? 'NO ' : '+ '}${m.name}` })),
    };
  });
  const linesSum = check.lines.reduce((s, l) => s + l.amountMinor, 0);
  const totalRows: { label: string; amount: number }[] = [];
  if (linesSum !== check.amountMinor) {
    totalRows.push({ label: t('receipt.subtotal'), amount: linesSum });
    totalRows.push({ label: t('receipt.share_of_charges'), amount: check.amountMinor - linesSum });
  }
  if (ctx.vatRateBp > 0)
    totalRows.push({ label: `${t('receipt.vat')} ${percentText(ctx.vatRateBp)}%`, amount: Math.round((check.amountMinor * ctx.vatRateBp) / (10000 + ctx.vatRateBp)) });
  totalRows.push({ label: t('receipt.total'), amount: check.amountMinor });
  const paymentRows: ThermalRow[] = [];
  const messages: string[] = [];
  if (variant === 'receipt') {
    const tenders = order.tenders.filter((x) => x.checkId === check.id);
    for (const tender of tenders) paymentRows.push({ label: methodName(tender.method, ctx), amount: tender.amountMinor });
    const change = tenders.reduce((s, x) => s + x.changeMinor, 0);
    if (change > 0) paymentRows.push({ label: t('receipt.change'), amount: -change });
    pushLoyalty(paymentRows, messages, loyalty, settings, ctx);
  } else if (check.paidMinor < check.amountMinor) messages.push(t('receipt.due_now'));
  return framed({ metaRows, items, totalRows, paymentRows, messages }, variant, false, settings, ctx);
}

/** The receipt for the box: what was bought, never what it cost. */
export function giftReceiptText(order: OrderView, settings: ReceiptSettings, ctx: DocContext, paperWidth: PaperWidth = '80mm'): string {
  const W = PAPER[paperWidth].columns;
  const fold = (text: string) => foldText(text, 'utf8');
  const out: string[] = header(settings, ctx).map((line) => centred(fold(line), W));
  out.push('', rule('=', W), centred(fold(ctx.t('receipt.gift_title')), W), rule('=', W));
  out.push(`${ctx.t('receipt.date')}: ${rollDate(order.closedAt ?? order.openedAt, settings.dateFormat, ctx.zone)}`);
  out.push(`${ctx.t('receipt.order')}: ${orderLabel(order)}`);
  out.push('', rule('-', W));
  for (const line of order.items.filter((l) => l.status !== 'voided')) {
    out.push(...wrapWords(fold(`${line.qty} x ${line.name}`), W));
    for (const m of line.modifiers) out.push(...wrapWords(fold(`${m.kind === 'remove' ? 'NO ' : '+ '}${m.name}`), W - 2).map((l) => `  ${l}`));
  }
  out.push(rule('-', W), '');
  for (const f of footer(settings, ctx)) for (const l of wrapWords(fold(f), W)) out.push(centred(l, W));
  out.push('', rule('=', W), '');
  return out.join('\n');
}

export type RefundFacts = { method: string; platform: string | null; amountMinor: number; reason: string; at: string };

/** The refund receipt: what went back, how and why; no lines. */
export function refundDoc(order: OrderView, refund: RefundFacts, settings: ReceiptSettings, ctx: DocContext): ThermalDoc {
  const { t } = ctx;
  const method = methodName(refund.method, ctx) + (refund.platform ? ` (${refund.platform})` : '');
  return {
    headerLines: header(settings, ctx),
    title: t('receipt.title_refund'),
    metaRows: [...dateRows(refund.at, settings, ctx), { label: t('receipt.order'), value: orderLabel(order) }, { label: t('receipt.reason'), value: refund.reason }],
    items: [],
    totalRows: [{ label: t('receipt.refunded'), amount: refund.amountMinor }],
    paymentRows: [{ label: t('receipt.back_to', { method }), amount: refund.amountMinor }],
    footerLines: footer(settings, ctx),
  };
}

export type ReturnFacts = {
  lines: readonly { orderItemId: string; qtyMilli: number }[];
  refunds: readonly { method: string; amountMinor: number }[];
  reason: string;
  at: string;
};

/** a × b ÷ c, halves up, for non-negative figures. */
const halfUp = (a: number, b: number, c: number) => (c === 0 ? 0 : Math.floor((2 * a * b + c) / (2 * c)));

/** The return slip: each returned line at what it was paid, and where the money went back. */
export function returnDoc(order: OrderView, facts: ReturnFacts, settings: ReceiptSettings, ctx: DocContext): ThermalDoc {
  const { t } = ctx;
  const paid = paidPerLine(order.items, order.discounts);
  const byId = new Map(order.items.map((l) => [l.id, l]));
  const items: ThermalItem[] = [];
  for (const returned of facts.lines) {
    const line = byId.get(returned.orderItemId);
    if (!line) continue;
    const value = halfUp(paid.get(line.id) ?? 0, returned.qtyMilli, line.qtyMilli);
    if (line.measure !== null) {
      const qty = (returned.qtyMilli / 1000).toFixed(3).replace(/\.?0+$/, '');
      items.push({ title: `${line.name} ${qty} ${line.measure}`, qty: 1, unitPrice: value, total: value });
    } else {
      const qty = Math.max(1, Math.round(returned.qtyMilli / 1000));
      items.push({ title: line.name, qty, unitPrice: Math.round(value / qty), total: value });
    }
  }
  return {
    headerLines: header(settings, ctx),
    title: t('receipt.title_return'),
    metaRows: [...dateRows(facts.at, settings, ctx), { label: t('receipt.order'), value: orderLabel(order) }, { label: t('receipt.reason'), value: facts.reason }],
    items,
    totalRows: [{ label: t('receipt.goods_returned'), amount: items.reduce((s, i) => s + (i.total ?? 0), 0) }],
    paymentRows: facts.refunds.map((r) => ({ label: t('receipt.back_to', { method: methodName(r.method, ctx) }), amount: r.amountMinor })),
    footerLines: footer(settings, ctx),
  };
}
