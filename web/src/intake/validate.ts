// Checking what the order bridge sends before anything is built on it: each check is a guard that
// also notes every issue it finds (path, code, message), so an unreadable order is reported with
// all its reasons at once and never used.
import { isObject, oneOf } from '../platform/guards';

export type Issue = { path: string; code: string; message: string };
export type Checked<T> = { ok: true; value: T } | { ok: false; issues: Issue[] };
export type Check<T> = (value: unknown, path: string, issues: Issue[]) => value is T;
export type Checks<C> = C extends Check<infer T> ? T : never;

export const PLATFORMS = ['wolt', 'glovo', 'bolt', 'deliveroo', 'deliveryhero', 'ubereats', 'direct'] as const;
export type Platform = (typeof PLATFORMS)[number];

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
// ISO 8601 date-time with an offset or Z.
const TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})$/;

function fail(issues: Issue[], path: string, code: string, message: string): false {
  issues.push({ path, code, message });
  return false;
}

export const text: Check<string> = (v, path, issues): v is string => typeof v === 'string' || fail(issues, path, 'invalid_type', 'expected text');
export const filledText: Check<string> = (v, path, issues): v is string =>
  (typeof v === 'string' && v !== '') || fail(issues, path, typeof v === 'string' ? 'too_small' : 'invalid_type', 'expected non-empty text');
export const bool: Check<boolean> = (v, path, issues): v is boolean => typeof v === 'boolean' || fail(issues, path, 'invalid_type', 'expected a boolean');
export const num: Check<number> = (v, path, issues): v is number =>
  (typeof v === 'number' && Number.isFinite(v)) || fail(issues, path, 'invalid_type', 'expected a number');
export const int: Check<number> = (v, path, issues): v is number =>
  (typeof v === 'number' && Number.isSafeInteger(v)) || fail(issues, path, 'invalid_type', 'expected an integer');
export const uuid: Check<string> = (v, path, issues): v is string =>
  (typeof v === 'string' && UUID.test(v)) || fail(issues, path, 'invalid_string', 'expected a UUID');
export const time: Check<string> = (v, path, issues): v is string =>
  (typeof v === 'string' && TIME.test(v) && !Number.isNaN(Date.parse(v))) || fail(issues, path, 'invalid_string', 'expected a date-time');
export const anything: Check<unknown> = (_value): _value is unknown => true;

export function atLeast(min: number): Check<number> {
  return (v, path, issues): v is number => int(v, path, issues) && (v >= min || fail(issues, path, 'too_small', `expected ${min} or more`));
}

export function above(min: number): Check<number> {
  return (v, path, issues): v is number => num(v, path, issues) && (v > min || fail(issues, path, 'too_small', `expected more than ${min}`));
}

export function oneOfThese<T extends string>(choices: readonly T[]): Check<T> {
  return (v, path, issues): v is T => oneOf(choices, v) || fail(issues, path, 'invalid_enum_value', `expected one of ${choices.join(', ')}`);
}

export function optional<T>(inner: Check<T>): Check<T | undefined> {
  return (v, path, issues): v is T | undefined => v === undefined || inner(v, path, issues);
}

export function nullable<T>(inner: Check<T>): Check<T | null> {
  return (v, path, issues): v is T | null => v === null || inner(v, path, issues);
}

export function list<T>(inner: Check<T>): Check<T[]> {
  return (v, path, issues): v is T[] => {
    if (!Array.isArray(v)) return fail(issues, path, 'invalid_type', 'expected a list');
    let ok = true;
    v.forEach((item, i) => {
      if (!inner(item, `${path}[${i}]`, issues)) ok = false;
    });
    return ok;
  };
}

export const textMap: Check<Record<string, string>> = (v, path, issues): v is Record<string, string> => {
  if (!isObject(v)) return fail(issues, path, 'invalid_type', 'expected an object');
  let ok = true;
  for (const [k, item] of Object.entries(v)) if (!text(item, `${path}.${k}`, issues)) ok = false;
  return ok;
};

type Shape = Record<string, Check<unknown>>;
type Required<S extends Shape> = { [K in keyof S as undefined extends Checks<S[K]> ? never : K]: Checks<S[K]> };
type Optional<S extends Shape> = { [K in keyof S as undefined extends Checks<S[K]> ? K : never]?: Checks<S[K]> };
export type Built<S extends Shape> = Required<S> & Optional<S>;

/** An object with these members; members it does not name may be there too. */
export function shape<S extends Shape>(members: S): Check<Built<S>> {
  return (v, path, issues): v is Built<S> => {
    if (!isObject(v)) return fail(issues, path, 'invalid_type', 'expected an object');
    let ok = true;
    for (const [key, check] of Object.entries(members)) if (!check(v[key], path ? `${path}.${key}` : key, issues)) ok = false;
    return ok;
  };
}

export function run<T>(check: Check<T>, value: unknown): Checked<T> {
  const issues: Issue[] = [];
  return check(value, '', issues) ? { ok: true, value } : { ok: false, issues };
}
