// What the listing page sends to steer a listing through the bridge, each built and checked before
// anything leaves: a pause, a week of hours, a default prep time, the almost-ready mode and a
// pair of platform credentials. A builder answers either the body or the key of what stops it.
import { isObject, member, oneOf } from '../../platform/guards';
import { minutesOf, normaliseOpeningHours, type OpeningRange } from '../../venue/hours';
import { wallToInstant } from '../zone';

type Built<T> = { ok: true; value: T } | { ok: false; key: string };
const refused = <T>(key: string): Built<T> => ({ ok: false, key });

// ---- pause and reopen ------------------------------------------------------------------------

export const PAUSE_REASONS = ['too_busy', 'kitchen_overloaded', 'technical_problem', 'menu_update', 'bad_weather', 'holiday', 'other'] as const;
export const CLOSURE_DURATIONS = ['today', 'until', 'indefinite'] as const;
export type ClosureDuration = (typeof CLOSURE_DURATIONS)[number];

const venueCapability = (listing: unknown, key: string) => member(member(listing, 'venueCapabilities'), key);

/** The closure durations the listing lists, in its order; none means it cannot be paused from here. */
export function closureDurations(listing: unknown): ClosureDuration[] {
  const listed = venueCapability(listing, 'closureDurations');
  if (!Array.isArray(listed)) return [];
  return [...new Set(listed.filter((d): d is ClosureDuration => oneOf(CLOSURE_DURATIONS, d)))];
}

export const supportsCloseReason = (listing: unknown) => venueCapability(listing, 'supportsCloseReason') === true;

export type PauseChoice = { duration: ClosureDuration; date: string; time: string; reason: string | null };
export type PauseBody = { state: 'closed'; duration: ClosureDuration; until?: string; reason?: string };

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * The pause to send. `until` needs a date from today on (on the listing's own calendar) and a
 * time, together a moment still ahead; it is sent as that moment in the listing's zone.
 */
export function pauseBody(choice: PauseChoice, listing: unknown, clock: { year: number; month: number; day: number; now: number; timeZone: string | null }): Built<PauseBody> {
  if (!closureDurations(listing).includes(choice.duration)) return refused('corvanto.listing_page.pause_duration_needed');
  const body: PauseBody = { state: 'closed', duration: choice.duration };
  if (choice.duration === 'until') {
    const date = DATE.exec(choice.date.trim());
    const minute = minutesOf(choice.time.trim());
    if (!date || minute === null) return refused('corvanto.listing_page.pause_until_needed');
    const [year, month, day] = [Number(date[1]), Number(date[2]), Number(date[3])];
    const today = `${clock.year}-${String(clock.month).padStart(2, '0')}-${String(clock.day).padStart(2, '0')}`;
    if (choice.date.trim() < today) return refused('corvanto.listing_page.pause_until_past');
    const at = wallToInstant(year, month, day, minute, clock.timeZone);
    if (Number.isNaN(at) || at <= clock.now) return refused('corvanto.listing_page.pause_until_past');
    body.until = new Date(at).toISOString();
  }
  if (supportsCloseReason(listing)) {
    const reason = choice.reason ?? 'too_busy';
    if (!oneOf(PAUSE_REASONS, reason)) return refused('corvanto.listing_page.pause_reason_needed');
    body.reason = reason;
  }
  return { ok: true, value: body };
}

// ---- regular hours ---------------------------------------------------------------------------

export const PLATFORM_DAYS = ['MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY', 'SUNDAY'] as const;
export type OpeningWindow = { openingDay: string; openingTime: string; closingDay: string; closingTime: string };

/** The windows of a week, or why it cannot go: nothing filled in, or a range that is not a range. */
export function weekWindows(ranges: readonly OpeningRange[]): Built<OpeningWindow[]> {
  if (ranges.length === 0) return refused('corvanto.listing_page.hours_empty');
  const kept = normaliseOpeningHours(ranges);
  if (kept.length !== ranges.length) return refused('corvanto.listing_page.hours_bad_range');
  return {
    ok: true,
    value: kept.map((r) => ({
      openingDay: PLATFORM_DAYS[r.day]!,
      openingTime: r.open,
      // A close earlier than the open is the next morning's.
      closingDay: PLATFORM_DAYS[r.close < r.open ? (r.day + 1) % 7 : r.day]!,
      closingTime: r.close,
    })),
  };
}

/** The weekdays (Monday = 0) the week leaves without hours, which the platform then shows closed. */
export function daysWithoutHours(ranges: readonly OpeningRange[]): number[] {
  const kept = normaliseOpeningHours(ranges);
  return [0, 1, 2, 3, 4, 5, 6].filter((d) => !kept.some((r) => r.day === d));
}

/** The week the editor starts from: the one last sent from here, else the platform's, else the venue's. */
export function startingWeek(...weeks: (readonly OpeningRange[] | null | undefined)[]): OpeningRange[] {
  const first = weeks.find((w) => w && w.length > 0);
  return first ? first.map(({ day, open, close }) => ({ day, open, close })) : [];
}

/** "intake.platformHours" with this listing's week put in, the others kept as they were. */
export function withSentWeek(stored: unknown, key: string, ranges: readonly OpeningRange[], sentAt: number): Record<string, unknown> {
  const next: Record<string, unknown> = isObject(stored) ? { ...stored } : {};
  next[key] = { ranges: normaliseOpeningHours(ranges), sentAt };
  return next;
}

// ---- default prep time -----------------------------------------------------------------------

export const PREP_MIN = 1;
export const PREP_MAX = 180;

/** Whole minutes from 1 to 180 as typed, else null. */
export function prepMinutes(typed: string): number | null {
  const text = typed.trim();
  if (!/^\d{1,3}$/.test(text)) return null;
  const minutes = Number(text);
  return minutes >= PREP_MIN && minutes <= PREP_MAX ? minutes : null;
}

export const PREP_KEY = 'intake_default_prep';
export type SentPrep = { minutes: number; at: string };

export function readSentPrep(stored: unknown, key: string): SentPrep | null {
  const entry = member(stored, key);
  const minutes = member(entry, 'minutes');
  const at = member(entry, 'at');
  return typeof minutes === 'number' && typeof at === 'string' ? { minutes, at } : null;
}

// ---- almost-ready mode -----------------------------------------------------------------------

export const READY_SOON_MODES = ['manual', 'with_ready', 'estimated'] as const;
export type ReadySoonMode = (typeof READY_SOON_MODES)[number];

/** The mode the listing settings hold; no value is the manual tap. */
export function readySoonMode(settings: unknown): ReadySoonMode | null {
  const value = member(settings, 'readySoon');
  if (value === undefined || value === null) return 'manual';
  return oneOf(READY_SOON_MODES, value) ? value : null;
}

export const readySoonPatch = (mode: ReadySoonMode) => ({ readySoon: mode === 'manual' ? null : mode });

// ---- credentials -----------------------------------------------------------------------------

export type ConnectionMethod = 'sign_in' | 'client_credentials' | 'provisioned' | 'direct';

export function connectionMethod(platform: string): ConnectionMethod | null {
  if (platform === 'wolt' || platform === 'ubereats') return 'sign_in';
  if (platform === 'glovo') return 'client_credentials';
  if (platform === 'bolt' || platform === 'deliveroo') return 'provisioned';
  if (platform === 'direct') return 'direct';
  return null;
}

export const CREDENTIAL_FIELDS = ['clientId', 'clientSecret'] as const;
export const ID_FIELDS = [{ name: 'chainId', required: true }, { name: 'vendorId', required: false }] as const;
export type CredentialForm = { clientId: string; clientSecret: string; chainId: string; vendorId: string };
export type CredentialBody = { credentials: Record<string, string>; externalIds: Record<string, string> };

/** The trimmed pair and the ids given; every credential field and each required id must be filled. */
export function credentialBody(form: CredentialForm): Built<CredentialBody> {
  const credentials: Record<string, string> = {};
  for (const field of CREDENTIAL_FIELDS) {
    const value = form[field].trim();
    if (!value) return refused('corvanto.listing_page.cred_fields_needed');
    credentials[field] = value;
  }
  const externalIds: Record<string, string> = {};
  for (const { name, required } of ID_FIELDS) {
    const value = form[name].trim();
    if (value) externalIds[name] = value;
    else if (required) return refused('corvanto.listing_page.cred_id_needed');
  }
  return { ok: true, value: { credentials, externalIds } };
}

export type Said = { key: string; values?: Record<string, string> };

const checkOf = (answer: unknown, key: string) => {
  const check = member(answer, key);
  return isObject(check) && typeof check.ok === 'boolean' ? { ok: check.ok, detail: typeof check.detail === 'string' ? check.detail : '' } : null;
};

/** What the bridge's answer to stored credentials says, sentence by sentence. */
export function credentialOutcome(answer: unknown, platform: string): Said[] {
  const said: Said[] = [];
  const check = checkOf(answer, 'check');
  if (!check) said.push({ key: 'corvanto.listing_page.cred_stored', values: { platform } });
  else if (!check.ok) said.push({ key: 'corvanto.listing_page.cred_rejected', values: { platform, message: check.detail || '—' } });
  else {
    said.push({ key: 'corvanto.listing_page.cred_accepted', values: { platform } });
    const ids = checkOf(answer, 'idsCheck');
    if (ids) said.push(ids.ok ? { key: 'corvanto.listing_page.cred_ids_ok' } : { key: 'corvanto.listing_page.cred_ids_failed', values: { message: ids.detail || '—' } });
  }
  if (member(answer, 'externalIdsApplied') === false) said.push({ key: 'corvanto.listing_page.cred_ids_not_applied' });
  return said;
}
