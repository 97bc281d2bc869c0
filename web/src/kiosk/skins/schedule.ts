// Skins worn by the clock: an ordered list of rules, the first that matches the business date,
// its weekday and the minute of the venue's clock winning. A rule outlives the skin it names and
// is skipped while that skin is not installed.
import { venueFormats } from '../../format/dates';
import { commands } from '../../generated/bindings';
import { readSkinSetting, staffAwareSkinWrite } from './skin-settings';
import { isObject } from '../../platform/guards';
import { isSha } from './bytes';

export const SCHEDULE_KEY = 'kiosk.skinSchedule' as const;
const MAX_RULES = 40;
const DAYS_AHEAD = 366;

export type KioskSkinRule = {
  id: string;
  name: string;
  skin: string | null;
  from: string | null;
  to: string | null;
  weekdays: number[];
  hours: { start: number; end: number } | null;
};
export type ScheduleMoment = { businessDate: string; weekday: number; minute: number };

const FULL = /^(\d{4})-(\d{2})-(\d{2})$/;
const MONTH_DAY = /^(\d{2})-(\d{2})$/;

function dateKind(text: unknown): 'full' | 'month-day' | null {
  if (typeof text !== 'string') return null;
  const full = FULL.exec(text);
  const md = full ? null : MONTH_DAY.exec(text);
  const [y, m, d] = full ? [Number(full[1]), Number(full[2]), Number(full[3])] : md ? [2000, Number(md[1]), Number(md[2])] : [0, 0, 0];
  if (!full && !md) return null;
  // A month-day must exist in a leap year (2000), so 02-29 stands.
  const date = new Date(Date.UTC(y, m - 1, d));
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== m - 1 || date.getUTCDate() !== d) return null;
  return full ? 'full' : 'month-day';
}

const minuteOfDay = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 1439;

/** The rules a stored value holds; anything malformed is dropped rule by rule. */
export function parseKioskSkinSchedule(stored: unknown): KioskSkinRule[] {
  const value = Array.isArray(stored) ? stored : [];
  const rules: KioskSkinRule[] = [];
  for (const element of value.slice(0, MAX_RULES)) {
    if (!isObject(element)) continue;
    const { id, name, skin, from, to, hours } = element;
    if (typeof id !== 'string' || id.length < 1 || id.length > 64 || rules.some((r) => r.id === id)) continue;
    const shown = typeof name === 'string' ? name.trim().slice(0, 64) : '';
    if (!shown) continue;
    const skinHash = skin === null ? null : isSha(skin) ? skin : undefined;
    if (skinHash === undefined) continue;
    const fromText = typeof from === 'string' ? from : null;
    const toText = typeof to === 'string' ? to : null;
    if ((from !== undefined && from !== null && fromText === null) || (to !== undefined && to !== null && toText === null)) continue;
    if ((fromText === null) !== (toText === null)) continue;
    if (fromText !== null && toText !== null) {
      const kind = dateKind(fromText);
      if (kind === null || kind !== dateKind(toText)) continue;
      if (kind === 'full' && fromText > toText) continue;
    }
    let span: KioskSkinRule['hours'] = null;
    if (hours !== undefined && hours !== null) {
      if (!isObject(hours) || !minuteOfDay(hours.start) || !minuteOfDay(hours.end) || hours.start === hours.end) continue;
      span = { start: hours.start, end: hours.end };
    }
    const weekdays = Array.isArray(element.weekdays)
      ? [...new Set(element.weekdays.filter((d): d is number => Number.isInteger(d) && d >= 0 && d <= 6))].sort((a, b) => a - b)
      : [];
    rules.push({ id, name: shown, skin: skinHash, from: fromText, to: toText, weekdays, hours: span });
  }
  return rules;
}

export async function readKioskSkinSchedule(): Promise<KioskSkinRule[]> {
  return parseKioskSkinSchedule(await readSkinSetting(SCHEDULE_KEY));
}

export async function saveKioskSkinSchedule(rules: KioskSkinRule[]): Promise<{ ok: true } | { ok: false; reason: 'config_refused' }> {
  try {
    const result = await staffAwareSkinWrite([[SCHEDULE_KEY, rules]]);
    return result.status === 'ok' ? { ok: true } : { ok: false, reason: 'config_refused' };
  } catch {
    return { ok: false, reason: 'config_refused' };
  }
}

export function ruleMatches(rule: KioskSkinRule, moment: ScheduleMoment): boolean {
  if (rule.from !== null && rule.to !== null) {
    if (FULL.test(rule.from)) {
      if (!(rule.from <= moment.businessDate && moment.businessDate <= rule.to)) return false;
    } else {
      const md = moment.businessDate.slice(5);
      if (rule.from <= rule.to ? !(rule.from <= md && md <= rule.to) : !(md >= rule.from || md <= rule.to)) return false;
    }
  }
  if (rule.weekdays.length && !rule.weekdays.includes(moment.weekday)) return false;
  if (rule.hours) {
    const { start, end } = rule.hours;
    const m = moment.minute;
    if (start < end ? !(start <= m && m < end) : !(m >= start || m < end)) return false;
  }
  return true;
}

/** A rule whose skin is no longer installed is broken and skipped; the built-in skin never is. */
export const ruleIsBroken = (rule: KioskSkinRule, installed: readonly string[]) => rule.skin !== null && !installed.includes(rule.skin);

export function pickScheduledSkin(rules: readonly KioskSkinRule[], everyday: string | null, installed: readonly string[], moment: ScheduleMoment): { skin: string | null; rule: KioskSkinRule | null } {
  const rule = rules.find((r) => !ruleIsBroken(r, installed) && ruleMatches(r, moment));
  return rule ? { skin: rule.skin, rule } : { skin: everyday, rule: null };
}

/** Monday 0 to Sunday 6, of a "YYYY-MM-DD" date taken at noon UTC. */
export function weekdayOf(date: string): number {
  const day = new Date(`${date}T12:00:00Z`).getUTCDay();
  return (day + 6) % 7;
}

function nextDay(date: string): string {
  const d = new Date(`${date}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() + 1);
  return d.toISOString().slice(0, 10);
}

export function nextSkinChange(rules: readonly KioskSkinRule[], everyday: string | null, installed: readonly string[], moment: ScheduleMoment): { skin: string | null; rule: KioskSkinRule | null; businessDate: string; minute: number } | null {
  const current = pickScheduledSkin(rules, everyday, installed, moment).skin;
  const minutes = [...new Set([0, ...rules.flatMap((r) => (r.hours ? [r.hours.start, r.hours.end] : []))])].sort((a, b) => a - b);
  let date = moment.businessDate;
  for (let day = 0; day <= DAYS_AHEAD; day++, date = nextDay(date)) {
    const weekday = weekdayOf(date);
    for (const minute of minutes) {
      if (day === 0 && minute <= moment.minute) continue;
      const chosen = pickScheduledSkin(rules, everyday, installed, { businessDate: date, weekday, minute });
      if (chosen.skin !== current) return { ...chosen, businessDate: date, minute };
    }
  }
  return null;
}

/** The minute of the day on the venue's clock (its time zone when set, else this device's). */
export function venueMinute(now: Date = new Date()): number {
  const zone = venueFormats().timeZone;
  if (zone) {
    try {
      const parts = new Intl.DateTimeFormat('en-GB', { timeZone: zone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).formatToParts(now);
      const hour = Number(parts.find((p) => p.type === 'hour')?.value);
      const minute = Number(parts.find((p) => p.type === 'minute')?.value);
      if (Number.isInteger(hour) && Number.isInteger(minute)) return hour * 60 + minute;
    } catch {
      // An unknown zone name: the device's clock stands in.
    }
  }
  return now.getHours() * 60 + now.getMinutes();
}

export async function skinScheduleMoment(now: Date = new Date()): Promise<ScheduleMoment | null> {
  try {
    const result = await commands.getBusinessDate();
    if (result.status !== 'ok' || typeof result.data !== 'string' || dateKind(result.data) !== 'full') return null;
    return { businessDate: result.data, weekday: weekdayOf(result.data), minute: venueMinute(now) };
  } catch {
    return null;
  }
}
