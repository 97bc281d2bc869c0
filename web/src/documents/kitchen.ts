// The kitchen's paper: the ticket of a station when lines are fired, in large type, as print
// operations. Every text is folded for the printer's character set.
import { orderLabel } from '../format/order-label';
import type { OrderDeliveryView, OrderItemView, OrderView, PrintOp } from '../generated/records';
import { bagWords, kitchenWords, type KitchenWords } from './kitchen-words';
import { addressLines, addressPartsOf, type AddressParts } from './delivery-lines';
import { buzzerOps, centred, foldText, PAPER, pictureDots, rollDate, rollTime, rule, twoColumns, type Charset, type PaperWidth, type RollDateFormat } from './roll';
import { lineNameIn } from './line-name';

export { KITCHEN_WORDS_EN, type KitchenWords } from './kitchen-words';

/** How a kitchen roll prints: its width, character set and closing feed, its language and its date and time forms. */
export type KitchenRoll = {
  paperWidth?: PaperWidth;
  encoding?: Charset;
  feedLines?: number;
  language?: string;
  dateFormat?: RollDateFormat;
  timeFormat?: '24h' | '12h';
  zone?: string;
};

export type KitchenTicket = KitchenRoll & {
  stationName: string;
  order: OrderView;
  lineIds: readonly string[];
  course: number | null;
  courseName: string | null;
  /** Minutes each held line waits after the fire. */
  holds: ReadonlyMap<string, number>;
  firedAt: string;
  seconds?: boolean;
  buzzer?: boolean;
  words?: KitchenWords;
};

export function kitchenTicketOps(ticket: KitchenTicket): PrintOp[] {
  const W = PAPER[ticket.paperWidth ?? '80mm'].columns;
  const fold = (text: string) => foldText(text, ticket.encoding ?? 'ascii');
  const words = ticket.words ?? kitchenWords(ticket.language);
  const { order } = ticket;
  const big: [number, number] = [1, 2];
  const ops: PrintOp[] = ticket.buzzer ? buzzerOps() : [];
  const time = (instant: string) => {
    const clock = rollTime(instant, ticket.timeFormat ?? '24h', ticket.zone, ticket.seconds ?? false);
    return ticket.dateFormat ? `${rollDate(instant, ticket.dateFormat, ticket.zone)} ${clock}` : clock;
  };
  ops.push({ op: 'text', text: centred(fold(ticket.stationName), W), bold: true }, { op: 'text', text: rule('-', W) });
  const place = order.tableId ?? order.tabName;
  const label = orderLabel(order);
  ops.push({ op: 'text', text: fold(place ?? label), bold: true, align: 'center', size: [2, 2] });
  const facts = [place ? label : null, order.orderType, order.brand, time(ticket.firedAt)].filter((x): x is string => !!x);
  // Folded part by part: folding collapses the two spaces that keep them apart.
  ops.push({ op: 'text', text: centred(facts.map(fold).join('  '), W) });
  if (ticket.course !== null) {
    const named = ticket.courseName ? ` - ${ticket.courseName}` : '';
    ops.push({ op: 'text', text: fold(`>> ${words.course} ${ticket.course}${named}`), bold: true, size: big });
  }
  if (order.note) ops.push({ op: 'text', text: fold(`!! ${order.note.toUpperCase()}`), bold: true, size: big });
  if (order.customerNote) ops.push({ op: 'text', text: fold(`${words.customer}: ${order.customerNote}`), bold: true });
  ops.push({ op: 'text', text: rule('-', W) });
  const byId = new Map(order.items.map((line) => [line.id, line]));
  for (const id of ticket.lineIds) {
    const line = byId.get(id);
    if (!line) continue;
    ops.push({ op: 'text', text: fold(`${line.qty} x ${lineNameIn(line, ticket.language)}`), bold: true, size: big });
    for (const m of line.modifiers) {
      if (m.kind === 'remove') ops.push({ op: 'text', text: `   ${fold(`${words.no} ${m.name.toUpperCase()}`)}`, bold: true, size: big });
      else ops.push({ op: 'text', text: `   ${fold(`+ ${m.name}`)}`, size: big });
    }
    if (line.note) ops.push({ op: 'text', text: `   ${fold(`** ${line.note}`)}`, bold: true, size: big });
    if (line.seat !== null) ops.push({ op: 'text', text: `   seat ${line.seat}` });
    const held = ticket.holds.get(id);
    if (held !== undefined && held > 0) {
      const starts = new Date(Date.parse(ticket.firedAt) + held * 60_000).toISOString();
      ops.push({ op: 'text', text: `   ${fold(`${words.start} ${rollTime(starts, ticket.timeFormat ?? '24h', ticket.zone)}`)}`, bold: true, size: big });
    }
  }
  ops.push({ op: 'feed', lines: ticket.feedLines ?? 4 }, { op: 'cut' });
  return ops;
}

type OrderType = 'dine_in' | 'take_away' | 'delivery';

const typeWord = (type: string, words: KitchenWords) => (type === 'delivery' ? words.delivery : type === 'dine_in' ? words.dineIn : words.takeAway);

export type KitchenNotice = {
  order: OrderView;
  stationName: string;
  at: string;
  paperWidth?: PaperWidth;
  encoding?: Charset;
  feedLines?: number;
  timeFormat?: '24h' | '12h';
  buzzer?: boolean;
  zone?: string;
  language?: string;
};

const firedLines = (order: OrderView) => order.items.filter((l) => l.firedAt !== null && l.status !== 'voided');

// The frame the change and rush tickets share: a heading the kitchen cannot take for a new order.
function noticeOps(notice: KitchenNotice, heading: string, typeLine: string | null, listHeading: string, lines: OrderItemView[]): PrintOp[] {
  const W = PAPER[notice.paperWidth ?? '80mm'].columns;
  const fold = (text: string) => foldText(text, notice.encoding ?? 'ascii');
  const ops: PrintOp[] = notice.buzzer ? buzzerOps() : [];
  ops.push(
    { op: 'text', text: rule('=', W) },
    { op: 'text', text: fold(heading), bold: true, align: 'center', size: [1, 2] },
    { op: 'text', text: rule('=', W) },
    { op: 'text', text: fold(orderLabel(notice.order)), bold: true, align: 'center', size: [3, 3] },
  );
  if (typeLine) ops.push({ op: 'text', text: fold(typeLine), bold: true, align: 'center', size: [2, 2] });
  ops.push(
    { op: 'text', text: centred(`${fold(notice.stationName)}  ${rollTime(notice.at, notice.timeFormat ?? '24h', notice.zone)}`, W) },
    { op: 'text', text: rule('-', W) },
  );
  if (lines.length > 0) {
    ops.push({ op: 'text', text: fold(listHeading), bold: true, size: [1, 2] });
    for (const line of lines) ops.push({ op: 'text', text: fold(`${line.qty} x ${line.name}`), size: [1, 2] });
  }
  ops.push({ op: 'text', text: rule('=', W) }, { op: 'feed', lines: notice.feedLines ?? 4 }, { op: 'cut' });
  return ops;
}

/** An order that changed its type after lines were fired: plate them, or pack them. */
export function changeTicketOps(notice: KitchenNotice & { from: OrderType; to: OrderType }): PrintOp[] {
  const words = kitchenWords(notice.language);
  return noticeOps(notice, words.change, `${typeWord(notice.from, words)} -> ${typeWord(notice.to, words)}`,
    notice.to === 'dine_in' ? words.plateThese : words.packThese, firedLines(notice.order));
}

/** A rushed order: its fired lines not yet served come next. */
export function rushTicketOps(notice: KitchenNotice): PrintOp[] {
  const words = kitchenWords(notice.language);
  return noticeOps(notice, words.rush, null, words.doNext, firedLines(notice.order).filter((l) => l.kitchenState !== 'served'));
}

/** Where a delivery of the venue's own goes, and what the driver collects there. */
export type DeliveryBlock = AddressParts & {
  phone?: string | null;
  driver?: string | null;
  /** The delivery is still on its way: cash still due is collected at the door. */
  open: boolean;
  latitude?: number | null;
  longitude?: number | null;
};

export type BagSlip = KitchenRoll & {
  order: OrderView;
  at: string;
  /** The slip's logo, as print operations (see `logoOps`). */
  logo?: PrintOp[];
  venueLines?: string[];
  footerLines?: string[];
  platformLine?: boolean;
  prices?: boolean;
  delivery?: DeliveryBlock | null;
  formatAmount: (minor: number) => string;
};

/** The slip's block from the order's own-delivery record; none without an address to go to. */
export function deliveryBlockOf(view: OrderDeliveryView | null): DeliveryBlock | null {
  const parts = addressPartsOf(view?.address);
  if (!view || !parts) return null;
  const a = view.address!;
  return {
    ...parts,
    phone: view.contactPhone,
    driver: view.driverName,
    open: view.deliveredAt === null,
    latitude: a.coordinates?.lat ?? null,
    longitude: a.coordinates?.lng ?? null,
  };
}

/** A picture printed centred at the paper's picture width, as a receipt's logo is. */
export const logoOps = (path: string, paper: PaperWidth | undefined): PrintOp[] => [
  { op: 'raw', bytes: [0x1b, 0x61, 0x01] },
  { op: 'image', path, maxWidth: pictureDots(paper) },
  { op: 'raw', bytes: [0x1b, 0x61, 0x00] },
];

const present = (value: string | null | undefined): value is string => typeof value === 'string' && value.trim() !== '';

/** The map search a driver's phone opens from the slip's code; none when there is nowhere to go. */
export function routeLink(d: DeliveryBlock): string | null {
  let query: string | null = null;
  if (typeof d.latitude === 'number' && typeof d.longitude === 'number' && Number.isFinite(d.latitude) && Number.isFinite(d.longitude)) {
    query = `${d.latitude},${d.longitude}`;
  } else if ((d.formattedLines ?? []).some(present)) {
    query = (d.formattedLines ?? []).filter(present).map((l) => l.trim()).join(', ');
  } else {
    const parts = [d.street, d.postcode, d.city, d.country].filter(present).map((x) => x.trim());
    query = parts.length > 0 ? parts.join(', ') : null;
  }
  return query === null ? null : `https://www.google.com/maps/search/?api=1&query=${encodeURIComponent(query)}`;
}

/** The slip that goes into a take-away or delivery bag: who it is for and what is in it. */
export function bagSlipOps(slip: BagSlip): PrintOp[] {
  const W = PAPER[slip.paperWidth ?? '80mm'].columns;
  const fold = (text: string) => foldText(text, slip.encoding ?? 'ascii');
  const words = bagWords(slip.language);
  const types = kitchenWords(slip.language);
  const { order } = slip;
  const label = orderLabel(order);
  const platform = order.source !== 'pos';
  const ops: PrintOp[] = [...(slip.logo ?? []), { op: 'text', text: centred(fold(words.bagSlip), W), bold: true }];
  for (const line of slip.venueLines ?? []) if (line.trim()) ops.push({ op: 'text', text: centred(fold(line), W) });
  ops.push({ op: 'text', text: rule('-', W) });
  if (platform && slip.platformLine !== false && order.tabName) {
    ops.push({ op: 'text', text: fold(order.tabName.split(' #')[0]!.toUpperCase()), bold: true, align: 'center', size: [1, 2] });
  }
  const big = platform && order.tabName ? order.tabName : label;
  ops.push({ op: 'text', text: fold(big), bold: true, align: 'center', size: [2, 2] });
  const clock = rollTime(slip.at, slip.timeFormat ?? '24h', slip.zone);
  const when = slip.dateFormat ? `${rollDate(slip.at, slip.dateFormat, slip.zone)} ${clock}` : clock;
  const facts = [typeWord(order.orderType, types), big !== label ? label : null, when].filter((x): x is string => !!x);
  ops.push({ op: 'text', text: centred(facts.map(fold).join('  '), W) });
  if (order.customerDisplayName) ops.push({ op: 'text', text: fold(`${words.customer}: ${order.customerDisplayName}`), bold: true });
  if (order.customerNote) ops.push({ op: 'text', text: fold(`${words.note}: ${order.customerNote}`), bold: true });
  if (order.note) ops.push({ op: 'text', text: fold(`!! ${order.note.toUpperCase()}`), bold: true, size: [1, 2] });
  const delivery = order.orderType === 'delivery' && !platform ? (slip.delivery ?? null) : null;
  const to = delivery ? addressLines(delivery) : [];
  if (delivery && to.length > 0) {
    ops.push({ op: 'text', text: rule('-', W) }, { op: 'text', text: fold(words.deliverTo), bold: true });
    for (const line of to) ops.push({ op: 'text', text: fold(line) });
    if (present(delivery.phone)) ops.push({ op: 'text', text: fold(`${words.phone}: ${delivery.phone.trim()}`), bold: true });
    if (present(delivery.driver)) ops.push({ op: 'text', text: fold(`${words.driver}: ${delivery.driver.trim()}`) });
    if (delivery.open && order.cashDueMinor > 0) ops.push({ op: 'text', text: fold(`${words.collect}: ${slip.formatAmount(order.cashDueMinor)}`), bold: true, size: [1, 2] });
    else ops.push({ op: 'text', text: fold(words.paid), bold: true, size: [1, 2] });
  }
  const lines = order.items.filter((l) => l.status !== 'voided');
  ops.push({ op: 'text', text: rule('-', W) }, { op: 'text', text: fold(`${words.items}: ${lines.reduce((n, l) => n + l.qty, 0)}`), bold: true });
  const half = Math.floor(W / 2);
  for (const line of lines) {
    const name = fold(`${line.qty} x ${lineNameIn(line, slip.language)}`);
    if (slip.prices) {
      const amount = slip.formatAmount(line.lineTotalMinor);
      // Double-width type takes two columns a character: name and amount share a line when both fit in half.
      if (name.length + 1 + amount.length <= half) ops.push({ op: 'text', text: name.padEnd(half - amount.length) + amount, bold: true, size: [1, 2] });
      else ops.push({ op: 'text', text: name, bold: true, size: [1, 2] }, { op: 'text', text: amount, align: 'right' });
    } else {
      ops.push({ op: 'text', text: name, bold: true, size: [1, 2] });
    }
    for (const m of line.modifiers) {
      if (m.kind === 'remove') ops.push({ op: 'text', text: `   ${fold(`${words.no} ${m.name.toUpperCase()}`)}`, bold: true });
      else ops.push({ op: 'text', text: `   ${fold(`+ ${m.name}`)}` });
    }
  }
  if (slip.prices) {
    ops.push({ op: 'text', text: rule('-', W) });
    for (const d of order.discounts) {
      if (d.amountMinor <= 0) continue;
      ops.push({ op: 'text', text: twoColumns(fold(present(d.reason) ? `${words.discount}: ${d.reason}` : words.discount), slip.formatAmount(-d.amountMinor), W) });
    }
    ops.push({ op: 'text', text: twoColumns(fold(words.total), slip.formatAmount(order.totalMinor), W), bold: true });
  }
  const footer = (slip.footerLines ?? []).map((l) => l.trim()).filter(Boolean);
  if (footer.length > 0) {
    ops.push({ op: 'text', text: rule('-', W) });
    for (const line of footer) ops.push({ op: 'text', text: centred(fold(line), W) });
  }
  const route = delivery ? routeLink(delivery) : null;
  if (route) ops.push({ op: 'text', text: rule('-', W) }, { op: 'text', text: centred(fold(words.scanRoute), W) }, { op: 'qrCode', data: route, size: 6 });
  ops.push({ op: 'text', text: rule('-', W) }, { op: 'feed', lines: slip.feedLines ?? 4 }, { op: 'cut' });
  return ops;
}
