// The shelf's dialogs as data: a scanned code resolved to a product, the receive lines and what
// they send, and the stocktake's rows and what they send. Pure but for the look-up it is handed.
import type { InventoryCountLine, InventoryReceiveLine, InventoryUpdateUnitPayloadInput, StockUnitView } from '../generated/records';
import { isObject } from '../platform/guards';
import { readGs1 } from '../scanner/gs1';
import { catalogCandidates } from '../scanner/recognize';
import { parseQty, qtyDigits } from './measures';

export type Lookup = (code: string) => Promise<{ kind: 'none' } | { kind: 'one'; brand: string; itemId: string } | { kind: 'ambiguous' }>;
export type Resolved =
  | { kind: 'one'; brand: string; itemId: string; lot: string | null; expiry: string | null }
  | { kind: 'ambiguous' }
  | { kind: 'failed' }
  | { kind: 'none'; codes: string[] };

/** A GS1 expiry (YYMMDD, the years 2000 to 2099, day 00 the month's last) as YYYY-MM-DD; null when impossible. */
export function gs1Expiry(text: string | undefined): string | null {
  const m = /^(\d{2})(\d{2})(\d{2})$/.exec(text ?? '');
  if (!m) return null;
  const year = 2000 + Number(m[1]);
  const month = Number(m[2]);
  let day = Number(m[3]);
  if (month < 1 || month > 12) return null;
  const last = new Date(Date.UTC(year, month, 0)).getUTCDate();
  if (day === 0) day = last;
  if (day > last) return null;
  return `${year}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

/** Each candidate code in turn: the first single product wins; ambiguous and a failed call stop there. */
export async function resolveScan(scanned: string, lookup: Lookup): Promise<Resolved> {
  const codes = catalogCandidates(scanned);
  const gs1 = readGs1(scanned);
  const lot = gs1?.get('10')?.trim() || null;
  const expiry = gs1Expiry(gs1?.get('17'));
  for (const code of codes) {
    let hit;
    try {
      hit = await lookup(code);
    } catch {
      return { kind: 'failed' };
    }
    if (hit.kind === 'one') return { kind: 'one', brand: hit.brand, itemId: hit.itemId, lot, expiry };
    if (hit.kind === 'ambiguous') return { kind: 'ambiguous' };
  }
  return { kind: 'none', codes };
}

/** The first active unit whose pack barcode is among the scanned codes. */
export const packUnitOf = (units: readonly StockUnitView[], codes: readonly string[]) =>
  units.find((u) => u.archivedAt === null && u.packCode !== null && u.packCode !== '' && codes.includes(u.packCode)) ?? null;

// ---- receiving ----------------------------------------------------------------------------

export type Target = { brand: string; catalogItemId: string } | { stockUnitId: string };
export const targetUnitId = (t: Target) => ('stockUnitId' in t ? t.stockUnitId : `item:${t.brand}:${t.catalogItemId}`);

export type ReceiveLine = {
  key: string;
  target: Target;
  name: string;
  unit: string | null;
  packMilli: number | null;
  inPacks: boolean;
  qty: string;
  cost: string;
  lot: string;
  expiry: string;
};

export type Fields = { cost: boolean; lot: boolean; expiry: boolean };
export const fieldsOf = (list: readonly string[] | null | undefined): Fields => ({
  cost: (list ?? []).includes('cost'), lot: (list ?? []).includes('lot'), expiry: (list ?? []).includes('expiry'),
});

export type Added = { target: Target; name: string; unit: string | null; packMilli: number | null; asPiece: boolean; lot?: string | null; expiry?: string | null };

let serial = 0;

/** The lines with one more of `added`: one more on a line of the same target, lot and counting, else a new line of 1. */
export function addToLines(lines: readonly ReceiveLine[], added: Added, fields: Fields): ReceiveLine[] {
  const id = targetUnitId(added.target);
  const packs = added.packMilli !== null && added.packMilli > 0 && !added.asPiece;
  const lot = fields.lot ? (added.lot ?? '').trim() : '';
  const same = lines.findIndex((l) => targetUnitId(l.target) === id && l.lot.trim() === lot && l.inPacks === packs);
  if (same >= 0) {
    return lines.map((l, i) => {
      if (i !== same) return l;
      const now = parseQty(l.qty);
      const qty = now === null ? '1' : qtyDigits(now + 1000);
      const expiry = l.expiry.trim() === '' && fields.expiry && added.expiry ? added.expiry : l.expiry;
      return { ...l, qty, expiry };
    });
  }
  serial += 1;
  return [...lines, {
    key: `line-${serial}`, target: added.target, name: added.name, unit: added.unit, packMilli: added.packMilli && added.packMilli > 0 ? added.packMilli : null,
    inPacks: packs, qty: '1', cost: '', lot, expiry: fields.expiry ? added.expiry ?? '' : '',
  }];
}

/** A real calendar date written YYYY-MM-DD. */
export function isCalendarDate(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return false;
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return d.getUTCFullYear() === Number(m[1]) && d.getUTCMonth() === Number(m[2]) - 1 && d.getUTCDate() === Number(m[3]);
}

export type LineCheck = { qtyMilli: number | null; qtyBad: boolean; costMinor: number | null; costBad: boolean; expiryBad: boolean };

/** `money` reads a money text into minor units (undefined when it does not parse). */
export function checkLine(line: ReceiveLine, fields: Fields, money: (text: string) => number | undefined): LineCheck {
  const entered = parseQty(line.qty);
  let qtyMilli: number | null = null;
  if (entered !== null && entered > 0) {
    if (!line.inPacks || line.packMilli === null) qtyMilli = entered;
    else if (entered % 1000 === 0) qtyMilli = (entered / 1000) * line.packMilli;
  }
  let costMinor: number | null = null;
  let costBad = false;
  if (fields.cost && line.cost.trim() !== '') {
    const minor = money(line.cost);
    if (minor === undefined || minor < 0) costBad = true;
    else costMinor = minor;
  }
  const expiryBad = fields.expiry && line.expiry.trim() !== '' && !isCalendarDate(line.expiry.trim());
  return { qtyMilli, qtyBad: qtyMilli === null, costMinor, costBad, expiryBad };
}

export const lineSound = (c: LineCheck) => !c.qtyBad && !c.costBad && !c.expiryBad;

export type ReceivePayloadLine = InventoryReceiveLine;

/** The "inventory.receive" payload of sound lines; null while any line is unsound or there is none. */
export function receivePayload(lines: readonly ReceiveLine[], fields: Fields, reference: string, money: (text: string) => number | undefined):
  { lines: ReceivePayloadLine[]; reference?: string } | null {
  if (lines.length === 0) return null;
  const out: ReceivePayloadLine[] = [];
  for (const line of lines) {
    const check = checkLine(line, fields, money);
    if (!lineSound(check) || check.qtyMilli === null) return null;
    const row: ReceivePayloadLine = { ...line.target, qtyMilli: check.qtyMilli };
    const pack = line.inPacks ? line.packMilli : null;
    if (pack !== null) row.packMilli = pack;
    if (check.costMinor !== null) {
      if (pack !== null) {
        row.packCostMinor = check.costMinor;
        // One unit's share of the pack's price, half up.
        row.unitCostMinor = Math.floor((check.costMinor * 1000 * 2 + pack) / (pack * 2));
      } else {
        row.unitCostMinor = check.costMinor;
      }
    }
    if (fields.lot && line.lot.trim() !== '') row.lot = line.lot.trim();
    if (fields.expiry && line.expiry.trim() !== '') row.expiresAt = line.expiry.trim();
    out.push(row);
  }
  const ref = reference.trim();
  return ref === '' ? { lines: out } : { lines: out, reference: ref };
}

// ---- stocktake ----------------------------------------------------------------------------

export type CountEntry = { packs: string; loose: string };

/** A row's count in thousandths; null when both inputs are blank, 'bad' when one does not read. */
export function rowCount(entry: CountEntry | undefined, packMilli: number | null): number | null | 'bad' {
  const packs = (entry?.packs ?? '').trim();
  const loose = (entry?.loose ?? '').trim();
  if (packs === '' && loose === '') return null;
  let total = 0;
  if (loose !== '') {
    const q = parseQty(loose);
    if (q === null || q < 0) return 'bad';
    total += q;
  }
  if (packs !== '') {
    if (!/^\d+$/.test(packs) || packMilli === null || packMilli <= 0) return 'bad';
    total += Number(packs) * packMilli;
  }
  return Number.isSafeInteger(total) ? total : 'bad';
}

export type CountLine = InventoryCountLine;

/** The "inventory.count" lines of the counted rows (never a blank one); null while none is counted or one is bad. */
export function countLines(units: readonly StockUnitView[], entries: Readonly<Record<string, CountEntry>>): CountLine[] | null {
  const lines: CountLine[] = [];
  for (const u of units) {
    const count = rowCount(entries[u.id], u.packMilli);
    if (count === 'bad') return null;
    if (count === null) continue;
    lines.push(u.brand !== null && u.catalogItemId !== null && u.id.startsWith('item:')
      ? { brand: u.brand, catalogItemId: u.catalogItemId, qtyMilli: count }
      : { stockUnitId: u.id, qtyMilli: count });
  }
  return lines.length === 0 ? null : lines;
}

/** One more loose unit, or one more pack, on a row. */
export function bumpEntry(entry: CountEntry | undefined, pack: boolean): CountEntry {
  const e = entry ?? { packs: '', loose: '' };
  if (pack) return { ...e, packs: String((/^\d+$/.test(e.packs.trim()) ? Number(e.packs.trim()) : 0) + 1) };
  const now = parseQty(e.loose) ?? 0;
  return { ...e, loose: qtyDigits(now + 1000) };
}

// ---- a unit's details ------------------------------------------------------------------

/** What a details form sends: the members that changed and no other. */
export function detailChanges(unit: StockUnitView, form: { name: string; unit: string; location: string; pack: string; packCode: string; reorder: string; par: string }, custom: boolean):
  { changes: Omit<InventoryUpdateUnitPayloadInput, 'stockUnitId'>; problem: string | null } {
  const changes: Omit<InventoryUpdateUnitPayloadInput, 'stockUnitId'> = {};
  const optional = (text: string, min: number): number | null | 'bad' => {
    if (text.trim() === '') return null;
    const v = parseQty(text);
    return v === null || v < min ? 'bad' : v;
  };
  const pack = optional(form.pack, 1);
  const reorder = optional(form.reorder, 0);
  const par = optional(form.par, 0);
  if (pack === 'bad' || reorder === 'bad' || par === 'bad') return { changes, problem: 'bad' };
  if (reorder !== null && par !== null && reorder !== 0 && par !== 0 && par < reorder) return { changes, problem: 'par_below' };
  if (custom && form.name.trim() !== '' && form.name.trim() !== (unit.name ?? '')) changes.name = form.name.trim();
  if (form.unit.trim() !== (unit.unit ?? '')) changes.unit = form.unit.trim();
  if (form.location.trim() !== (unit.location ?? '')) changes.location = form.location.trim();
  if ((pack ?? 0) !== (unit.packMilli ?? 0)) changes.packMilli = pack ?? 0;
  const code = form.packCode.replace(/\s/g, '');
  if (code !== (unit.packCode ?? '')) changes.packCode = code;
  if ((reorder ?? 0) !== (unit.reorderMilli ?? 0)) changes.reorderMilli = reorder ?? 0;
  if ((par ?? 0) !== (unit.parMilli ?? 0)) changes.parMilli = par ?? 0;
  return { changes, problem: null };
}


/** A waybill received at the revenue service, as its screen hands it over to be received into stock. */
export type WaybillForReceiving = {
  number: string | null;
  seller: string | null;
  lines: { barcode: string | null; name: string | null; quantityMilli: number; unitPrice: number | null }[];
  simulated: boolean;
};

export function isWaybillForReceiving(value: unknown): value is WaybillForReceiving {
  if (!isObject(value) || !Array.isArray(value.lines) || typeof value.simulated !== 'boolean') return false;
  return value.lines.every((l: unknown) => isObject(l) && typeof l.quantityMilli === 'number');
}

// The revenue service's short name, in front of its waybill numbers.
const SERVICE_SHORT_NAME = 'RS';

/** "SIMULATED", the service's short name and the number, and the seller: those present, joined by " · ". */
export function waybillReference(waybill: WaybillForReceiving): string {
  const number = waybill.number?.trim() ? `${SERVICE_SHORT_NAME} ${waybill.number.trim()}` : SERVICE_SHORT_NAME;
  return [waybill.simulated ? 'SIMULATED' : null, number, waybill.seller?.trim() || null].filter((part): part is string => part !== null).join(' · ');
}

/**
 * The waybill's lines whose barcode resolves to one product and whose quantity is above 0, as
 * receive lines of that quantity at the waybill's price; every other line's name (or barcode) is
 * left out and named.
 */
export async function waybillLines(
  waybill: WaybillForReceiving, lookup: Lookup, addedFor: (brand: string, itemId: string) => Added | null, fields: Fields, digits: number,
): Promise<{ lines: ReceiveLine[]; unmatched: string[] }> {
  const lines: ReceiveLine[] = [];
  const unmatched: string[] = [];
  for (const line of waybill.lines) {
    const hit = line.barcode ? await resolveScan(line.barcode, lookup) : null;
    const added = hit?.kind === 'one' ? addedFor(hit.brand, hit.itemId) : null;
    if (!added || line.quantityMilli <= 0) {
      unmatched.push(line.name ?? line.barcode ?? '');
      continue;
    }
    // Each waybill line a line of its own, even for a product named twice.
    const [made] = addToLines([], { ...added, name: added.name || line.name || '', asPiece: true }, fields);
    lines.push({ ...made!, qty: qtyDigits(line.quantityMilli), cost: line.unitPrice === null ? '' : (line.unitPrice / 10 ** digits).toFixed(digits) });
  }
  return { lines, unmatched };
}
