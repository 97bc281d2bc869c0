// Checking what the order bridge sends before anything is built on it: each check answers the
// value or the issues found (path, code, message), so an unreadable order can be reported with
// every reason at once and is never used.
import { isObject } from '../platform/guards';

export type Issue = { path: string; code: string; message: string };
export type Checked<T> = { ok: true; value: T } | { ok: false; issues: Issue[] };
export type Check<T> = (value: unknown, path: string, issues: Issue[]) => T;

export const PLATFORMS = ['wolt', 'glovo', 'bolt', 'deliveroo', 'deliveryhero', 'ubereats', 'direct'] as const;
export type Platform = (typeof PLATFORMS)[number];

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
// ISO 8601 date-time with an offset or Z.
const TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})$/;

function fail<T>(issues: Issue[], path: string, code: string, message: string): T {
  issues.push({ path, code, message });
  return undefined as T;
}

export const text: Check<string> = (v, path, issues) => (typeof v === 'string' ? v : fail(issues, path, 'invalid_type', 'expected text'));
export const filledText: Check<string> = (v, path, issues) =>
  typeof v === 'string' && v !== '' ? v : fail(issues, path, typeof v === 'string' ? 'too_small' : 'invalid_type', 'expected non-empty text');
export const bool: Check<boolean> = (v, path, issues) => (typeof v === 'boolean' ? v : fail(issues, path, 'invalid_type', 'expected a boolean'));
export const num: Check<number> = (v, path, issues) =>
  typeof v === 'number' && Number.isFinite(v) ? v : fail(issues, path, 'invalid_type', 'expected a number');
export const int: Check<number> = (v, path, issues) =>
  Number.isSafeInteger(v) ? (v as number) : fail(issues, path, 'invalid_type', 'expected an integer');
export const uuid: Check<string> = (v, path, issues) =>
  typeof v === 'string' && UUID.test(v) ? v : fail(issues, path, 'invalid_string', 'expected a UUID');
export const time: Check<string> = (v, path, issues) =>
  typeof v === 'string' && TIME.test(v) && !Number.isNaN(Date.parse(v)) ? v : fail(issues, path, 'invalid_string', 'expected a date-time');
export const anything: Check<unknown> = (v) => v;

export function atLeast(min: number, inner: Check<number> = int): Check<number> {
  return (v, path, issues) => {
    const n = inner(v, path, issues);
    if (n === undefined) return n;
    return n >= min ? n : fail(issues, path, 'too_small', `expected ${min} or more`);
  };
}

export function above(min: number): Check<number> {
  return (v, path, issues) => {
    const n = num(v, path, issues);
    if (n === undefined) return n;
    return n > min ? n : fail(issues, path, 'too_small', `expected more than ${min}`);
  };
}

export function oneOfThese<T extends string>(choices: readonly T[]): Check<T> {
  return (v, path, issues) =>
    choices.includes(v as T) ? (v as T) : fail(issues, path, 'invalid_enum_value', `expected one of ${choices.join(', ')}`);
}

export function optional<T>(inner: Check<T>): Check<T | undefined> {
  return (v, path, issues) => (v === undefined ? undefined : inner(v, path, issues));
}

export function nullable<T>(inner: Check<T>): Check<T | null> {
  return (v, path, issues) => (v === null ? null : inner(v, path, issues));
}

export function list<T>(inner: Check<T>): Check<T[]> {
  return (v, path, issues) => {
    if (!Array.isArray(v)) return fail(issues, path, 'invalid_type', 'expected a list');
    return v.map((item, i) => inner(item, `${path}[${i}]`, issues));
  };
}

export function textMap(): Check<Record<string, string>> {
  return (v, path, issues) => {
    if (!isObject(v)) return fail(issues, path, 'invalid_type', 'expected an object');
    for (const [k, item] of Object.entries(v)) text(item, `${path}.${k}`, issues);
    return v as Record<string, string>;
  };
}

type Shape = Record<string, Check<unknown>>;
type Built<S extends Shape> = { [K in keyof S as undefined extends ReturnType<S[K]> ? never : K]: ReturnType<S[K]> } & {
  [K in keyof S as undefined extends ReturnType<S[K]> ? K : never]?: ReturnType<S[K]>;
};

/** An object with these members; members it does not name are kept as they came. */
export function shape<S extends Shape>(members: S): Check<Built<S>> {
  return (v, path, issues) => {
    if (!isObject(v)) return fail(issues, path, 'invalid_type', 'expected an object');
    const out: Record<string, unknown> = { ...v };
    for (const [key, check] of Object.entries(members)) {
      const got = check(v[key], path ? `${path}.${key}` : key, issues);
      if (got === undefined) delete out[key];
      else out[key] = got;
    }
    return out as Built<S>;
  };
}

export function run<T>(check: Check<T>, value: unknown): Checked<T> {
  const issues: Issue[] = [];
  const out = check(value, '', issues);
  return issues.length === 0 ? { ok: true, value: out } : { ok: false, issues };
}
