// The reservation book's rules, apart from any screen: its settings as stored, a booking's time
// span, the day's timeline (span, lanes, rows), the fields a booking form sends, the clash
// warning, the phone match and the order that seats a party.
import type { CommandPayloads, CustomerView, ReservationFields, ReservationResource, ReservationView } from '../generated/records';

export type Kind = 'table' | 'staff';
export type BookSettings = { kinds: readonly Kind[]; durationMin: number; slotMin: number; deposits: boolean };
/** What the page works with until the stored settings arrive. */
export const START_SETTINGS: BookSettings = { kinds: ['table'], durationMin: 90, slotMin: 15, deposits: false };

const DAY = 1440;

/** The kinds as the engine reads them (table before staff); with none, what the floor plan suggests. */
export function bookableKinds(listed: readonly string[] | null | undefined, tableService: boolean): Kind[] {
  const kinds = (listed ?? []).filter((kind): kind is Kind => kind === 'table' || kind === 'staff');
  return kinds.length > 0 ? kinds : [tableService ? 'table' : 'staff'];
}

/** A whole number above 0 written in decimal, else `fallback`. */
export function positiveWhole(text: string | null | undefined, fallback: number): number {
  const plain = (text ?? '').trim();
  if (!/^\d+$/.test(plain)) return fallback;
  const value = Number(plain);
  return Number.isSafeInteger(value) && value > 0 ? value : fallback;
}

/** A 24-hour "HH:MM". */
export const validTime = (text: string) => /^([01]\d|2[0-3]):[0-5]\d$/.test(text);
const minutesOfTime = (text: string) => Number(text.slice(0, 2)) * 60 + Number(text.slice(3, 5));
const two = (n: number) => String(n).padStart(2, '0');
export const clock = (minutes: number) => `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;

/** The date and the minutes after its midnight of a stored start ("YYYY-MM-DDTHH:MM"). */
export function startOf(startsAt: string): { date: string; minute: number } {
  const [date = '', time = ''] = startsAt.split('T');
  return { date, minute: validTime(time.slice(0, 5)) ? minutesOfTime(time.slice(0, 5)) : 0 };
}

/**
 * "19:30–21:00", the end on the clock of the next day when it passes midnight; a booking that does
 * not start on `day` shows its start time alone. With no day (one customer's bookings) each row
 * counts from its own date.
 */
export function spanText(fields: Pick<ReservationFields, 'startsAt' | 'durationMin'>, day: string | null): string {
  const start = startOf(fields.startsAt);
  const time = fields.startsAt.split('T')[1]?.slice(0, 5) ?? '';
  if (day !== null && start.date !== day) return time;
  return `${clock(start.minute)}\u2013${clock((start.minute + fields.durationMin) % DAY)}`;
}

/** Monday 0 to Sunday 6 of a "YYYY-MM-DD". */
export function weekdayOf(date: string): number {
  const [y, m, d] = date.split('-').map(Number);
  return (new Date(Date.UTC(y ?? 1970, (m ?? 1) - 1, d ?? 1)).getUTCDay() + 6) % 7;
}

/** The calendar day `days` after a "YYYY-MM-DD". */
export function dayAfter(date: string, days = 1): string {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(Date.UTC(y ?? 1970, (m ?? 1) - 1, (d ?? 1) + days)).toISOString().slice(0, 10);
}

/** This device's local date. */
export function localDate(now: Date = new Date()): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

export type Hours = { day: number; open: string; close: string };

/** The entries of the stored opening hours that count: a weekday 0 to 6, two valid times that differ. */
export function readHours(value: unknown): Hours[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) return [];
    const { day, open, close } = { day: Reflect.get(entry, 'day'), open: Reflect.get(entry, 'open'), close: Reflect.get(entry, 'close') };
    if (typeof day !== 'number' || !Number.isInteger(day) || day < 0 || day > 6) return [];
    if (typeof open !== 'string' || typeof close !== 'string' || !validTime(open) || !validTime(close) || open === close) return [];
    return [{ day, open, close }];
  });
}

export type Span = { from: number; to: number };

/**
 * The timeline's minutes for a day: the weekday's opening hours with an hour either side, widened
 * to every booking of the day and rounded out to whole hours; the whole day without hours.
 */
export function timelineSpan(hours: readonly Hours[], date: string, bookings: readonly Pick<ReservationFields, 'startsAt' | 'durationMin'>[]): Span {
  const today = hours.filter((h) => h.day === weekdayOf(date));
  if (today.length === 0) return { from: 0, to: DAY };
  let from = Math.min(...today.map((h) => minutesOfTime(h.open))) - 60;
  let to = Math.max(...today.map((h) => (minutesOfTime(h.close) <= minutesOfTime(h.open) ? DAY : minutesOfTime(h.close)))) + 60;
  for (const booking of bookings) {
    const start = startOf(booking.startsAt);
    if (start.date !== date) continue;
    from = Math.min(from, start.minute);
    to = Math.max(to, start.minute + booking.durationMin);
  }
  return { from: Math.max(0, Math.floor(from / 60) * 60), to: Math.min(DAY, Math.ceil(to / 60) * 60) };
}

/** A tap at `minute` as a new booking's start: the nearest step from midnight, kept inside the span. */
export function tappedStart(minute: number, step: number, span: Span): number {
  const snapped = Math.round(minute / step) * step;
  return Math.min(Math.max(snapped, span.from), span.to - step);
}

export type Named = { id: string; name: string };
export type BookTable = Named & { zone: string | null };
export type Lane = { kind: Kind | 'unassigned'; id: string; name: string };

/** The lanes from top to bottom: tables, staff, claims of no known resource, unassigned. */
export function timelineLanes(kinds: readonly Kind[], tables: readonly BookTable[], staff: readonly Named[], listed: readonly ReservationView[]): Lane[] {
  const lanes: Lane[] = [];
  if (kinds.includes('table')) for (const table of tables) lanes.push({ kind: 'table', id: table.id, name: table.zone ? `${table.name} · ${table.zone}` : table.name });
  if (kinds.includes('staff')) for (const member of staff) lanes.push({ kind: 'staff', id: member.id, name: member.name });
  const known = new Set(lanes.map((lane) => `${lane.kind}:${lane.id}`));
  for (const booking of listed) {
    for (const claim of booking.fields.resources ?? []) {
      if (claim.resourceKind !== 'table' && claim.resourceKind !== 'staff') continue;
      const key = `${claim.resourceKind}:${claim.resourceId}`;
      if (known.has(key)) continue;
      known.add(key);
      lanes.push({ kind: claim.resourceKind, id: claim.resourceId, name: claim.resourceId });
    }
  }
  lanes.push({ kind: 'unassigned', id: '', name: '' });
  return lanes;
}

export type Bar = { booking: ReservationView; row: number; start: number; end: number };

/** A lane's bookings in list order, each in the first row where it overlaps nothing placed. */
export function laneBars(lane: Lane, listed: readonly ReservationView[], date: string): Bar[] {
  const claims = (b: ReservationView) => b.fields.resources ?? [];
  const mine = listed.filter((b) =>
    lane.kind === 'unassigned' ? claims(b).length === 0 : claims(b).some((c) => c.resourceKind === lane.kind && c.resourceId === lane.id),
  );
  const bars: Bar[] = [];
  for (const booking of mine) {
    const begun = startOf(booking.fields.startsAt);
    const start = begun.date === date ? begun.minute : begun.date < date ? 0 : DAY;
    const end = start + booking.fields.durationMin;
    let row = 0;
    while (bars.some((bar) => bar.row === row && bar.start < end && start < bar.end)) row += 1;
    bars.push({ booking, row, start, end });
  }
  return bars;
}

/** The booking form as typed. */
export type Draft = {
  partyName: string;
  phone: string;
  partySize: string;
  date: string;
  time: string;
  duration: string;
  note: string;
  deposit: string;
  depositNote: string;
  customerId: string;
  claims: ReservationResource[];
};

export const emptyDraft = (date: string, time: string, durationMin: number, claim?: ReservationResource): Draft => ({
  partyName: '', phone: '', partySize: '', date, time, duration: String(durationMin), note: '', deposit: '', depositNote: '', customerId: '',
  claims: claim ? [claim] : [],
});

/** A typed amount in minor units (comma or point, rounded to the currency's digits); null for blank, unreadable or 0. */
export function depositMinorOf(text: string, digits: number): number | null {
  const plain = text.trim().replace(',', '.');
  if (!/^(\d+\.?\d*|\.\d+)$/.test(plain)) return null;
  const minor = Math.round(Number(plain) * 10 ** digits);
  return Number.isSafeInteger(minor) && minor > 0 ? minor : null;
}

/** The amount as the form shows it: a plain decimal. */
export const depositText = (minor: number, digits: number) => (digits > 0 ? (minor / 10 ** digits).toFixed(digits) : String(minor));

export function draftOf(booking: ReservationView, digits: number): Draft {
  const f = booking.fields;
  const [date = '', time = ''] = f.startsAt.split('T');
  return {
    partyName: f.partyName, phone: f.phone ?? '', partySize: f.partySize ? String(f.partySize) : '', date, time: time.slice(0, 5),
    duration: String(f.durationMin), note: f.note ?? '', deposit: typeof f.depositMinor === 'number' ? depositText(f.depositMinor, digits) : '',
    depositNote: f.depositNote ?? '', customerId: f.customerId ?? '', claims: [...(f.resources ?? [])],
  };
}

export const savable = (draft: Draft) =>
  draft.partyName.trim() !== '' && draft.date !== '' && validTime(draft.time) && positiveWhole(draft.duration, 0) > 0;

/** The fields a save sends: blanks and zeros left out, never the customer's name or phone (the engine fills those). */
export function fieldsOf(draft: Draft, digits: number): ReservationFields {
  const fields: ReservationFields = { partyName: draft.partyName.trim(), startsAt: `${draft.date}T${draft.time}`, durationMin: positiveWhole(draft.duration, 0) };
  const text = (value: string) => (value.trim() === '' ? null : value.trim());
  const customerId = text(draft.customerId);
  if (customerId) fields.customerId = customerId;
  const phone = text(draft.phone);
  if (phone) fields.phone = phone;
  const size = positiveWhole(draft.partySize, 0);
  if (size > 0) fields.partySize = size;
  const note = text(draft.note);
  if (note) fields.note = note;
  const deposit = depositMinorOf(draft.deposit, digits);
  if (deposit !== null) fields.depositMinor = deposit;
  const depositNote = text(draft.depositNote);
  if (depositNote) fields.depositNote = depositNote;
  if (draft.claims.length > 0) fields.resources = draft.claims.map((c) => ({ resourceKind: c.resourceKind, resourceId: c.resourceId }));
  return fields;
}

const holdsClaim = (booking: ReservationView, claim: ReservationResource) =>
  (booking.fields.resources ?? []).some((c) => c.resourceKind === claim.resourceKind && c.resourceId === claim.resourceId);

/** Whether a booking of `day` spanning [start, end) meets `booking` on `claim`. */
function meets(booking: ReservationView, claim: ReservationResource, day: string, start: number, end: number): boolean {
  if (booking.status !== 'booked' && booking.status !== 'seated') return false;
  const other = startOf(booking.fields.startsAt);
  if (other.date !== day || !holdsClaim(booking, claim)) return false;
  return start < other.minute + booking.fields.durationMin && other.minute < end;
}

/** The draft's span on the selected day, or null when it is dated another day or not yet timed. */
function draftSpan(draft: Pick<Draft, 'date' | 'time' | 'duration'>, day: string): { start: number; end: number } | null {
  if (draft.date !== day || !validTime(draft.time)) return null;
  const start = minutesOfTime(draft.time);
  return { start, end: start + positiveWhole(draft.duration, 0) };
}

/** The draft's claims that another booked or seated booking of the day holds over the same time. */
export function clashingClaims(draft: Pick<Draft, 'date' | 'time' | 'duration' | 'claims'>, selfId: string | null, listed: readonly ReservationView[], day: string): ReservationResource[] {
  const span = draftSpan(draft, day);
  if (!span) return [];
  const others = listed.filter((b) => b.reservationId !== selfId);
  return draft.claims.filter((claim) => others.some((b) => meets(b, claim, day, span.start, span.end)));
}

/** The tables that would clash were the draft to claim them. */
export function clashingTables(draft: Pick<Draft, 'date' | 'time' | 'duration'>, selfId: string | null, listed: readonly ReservationView[], day: string, tableIds: readonly string[]): Set<string> {
  const span = draftSpan(draft, day);
  if (!span) return new Set();
  const others = listed.filter((b) => b.reservationId !== selfId);
  return new Set(tableIds.filter((id) => others.some((b) => meets(b, { resourceKind: 'table', resourceId: id }, day, span.start, span.end))));
}

const digitsOf = (text: string) => text.replace(/\D/g, '');

/** As digit strings, the longer ends with the shorter. */
export function phonesMatch(a: string, b: string): boolean {
  const [x, y] = [digitsOf(a), digitsOf(b)];
  if (x === '' || y === '') return false;
  return x.length >= y.length ? x.endsWith(y) : y.endsWith(x);
}

/** Whether the typed phone is long enough to look a customer up by. */
export const phoneSearchable = (typed: string) => digitsOf(typed).length >= 7;

/** The one found customer whose stored phone matches the typed one; none when there are several. */
export function phoneMatch(typed: string, found: readonly CustomerView[]): CustomerView | null {
  if (!phoneSearchable(typed)) return null;
  const matching = found.filter((c) => c.fields.phone && phonesMatch(typed, c.fields.phone));
  return matching.length === 1 ? matching[0]! : null;
}

/** The order that seats a booking: at its first table, else under the party's name. */
export function seatingPayload(booking: ReservationView, brand: string): CommandPayloads['order.open'] {
  const table = (booking.fields.resources ?? []).find((c) => c.resourceKind === 'table')?.resourceId.trim();
  const name = booking.fields.partyName.trim();
  const payload: CommandPayloads['order.open'] = { orderType: 'dine_in', channel: 'dine_in', brand, reservationId: booking.reservationId };
  if (table) payload.tableId = table;
  else if (name) payload.tabName = name;
  const size = Math.floor(booking.fields.partySize ?? 0);
  if (size > 0) payload.guestCount = size;
  return payload;
}

/** "∅" is what an erased guest's name became. */
export const ERASED = '\u2205';

/**
 * A free table's booking to show on the floor: a booked reservation of `day` claiming it whose
 * start is at most an hour away and whose end has not come.
 */
export function reservedFor(tableId: string, listed: readonly ReservationView[], day: string, nowMinute: number): ReservationView | null {
  for (const booking of listed) {
    if (booking.status !== 'booked' || !holdsClaim(booking, { resourceKind: 'table', resourceId: tableId })) continue;
    const start = startOf(booking.fields.startsAt);
    if (start.date !== day) continue;
    if (nowMinute >= start.minute - 60 && nowMinute < start.minute + booking.fields.durationMin) return booking;
  }
  return null;
}

/**
 * The kinds after a tap on `kind`: a new one appended, a selected one removed, except the last
 * one, which stays (the same array comes back).
 */
export function nextKinds(kinds: readonly Kind[], kind: Kind): readonly Kind[] {
  if (!kinds.includes(kind)) return [...kinds, kind];
  return kinds.length === 1 ? kinds : kinds.filter((k) => k !== kind);
}
