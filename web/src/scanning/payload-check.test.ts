// Hand-off payloads checked against the contract: what is refused whole, what is only noted.
import { describe, expect, it } from 'vitest';

import { checkPayload } from './payload-check';

const CTX = { currency: 'GEL', sources: [] as string[] };
const item = { sku: 'wine', name: 'Red wine', qty: 1, priceMinor: 4500 };
const ticket = (patch: Record<string, unknown> = {}, itemPatch: Record<string, unknown> = {}) =>
  JSON.stringify({ v: 1, src: 'bar', ref: 't-1', currency: 'GEL', items: [{ ...item, ...itemPatch }], ...patch });
const codes = (text: string, ctx = CTX) => {
  const found = checkPayload(text, ctx);
  return found && { blocking: found.blocking, problems: found.problems.map((p) => [p.path, p.code, p.severity, p.was ?? p.found ?? p.expected]) };
};

describe('a hand-off payload against the contract', () => {
  it.each<[string, string, { currency: string; sources: string[] } | undefined, ReturnType<typeof codes>]>([
    ['a ticket that follows it', ticket(), undefined, { blocking: 0, problems: [] }],
    ['the price under its former name', ticket({}, { priceMinor: undefined, priceTetri: 4500 }), undefined,
      { blocking: 1, problems: [['items[0].priceMinor', 'renamed', 'error', 'priceTetri']] }],
    ['an unknown member of an item', ticket({}, { colour: 'red' }), undefined, { blocking: 0, problems: [['items[0].colour', 'unknown_field', 'info', '"red"']] }],
    ['a newer version', ticket({ v: 2 }), undefined, { blocking: 1, problems: [['v', 'bad_value', 'error', '2']] }],
    ['the version as text', ticket({ v: '1' }), undefined, { blocking: 1, problems: [['v', 'wrong_type', 'error', 'string']] }],
    ['another currency', ticket({ currency: 'EUR' }), undefined, { blocking: 1, problems: [['currency', 'bad_value', 'error', 'EUR']] }],
    ['a source not accepted', ticket(), { currency: 'GEL', sources: ['cafe'] }, { blocking: 1, problems: [['src', 'bad_value', 'error', 'bar']] }],
    ['a blank reference and a zero quantity', ticket({ ref: ' ' }, { qty: 0 }), undefined,
      { blocking: 2, problems: [['ref', 'bad_value', 'error', 'empty'], ['items[0].qty', 'bad_value', 'error', '0']] }],
    ['no items', ticket({ items: [] }), undefined, { blocking: 1, problems: [['items', 'bad_value', 'error', 'empty']] }],
    ['a list, not an object', 'https://bar.example/corvanto/handoff/v1?d=WzFd', undefined, { blocking: 1, problems: [['', 'not_object', 'error', 'list']] }],
    ['a link without its payload', 'https://bar.example/corvanto/handoff/v1', undefined,
      { blocking: 1, problems: [['', 'not_json', 'error', 'a Base64url payload in the parameter d']] }],
    ['a product code', '4006381333931', undefined, null],
  ])('%s', (_what, text, ctx, expected) => expect(codes(text, ctx)).toEqual(expected));

  it('reads the link form like the raw form', () => {
    const d = btoa(ticket({}, { colour: 'red' })).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    expect(checkPayload(`https://bar.example/corvanto/handoff/v1?d=${d}`, CTX)).toMatchObject({ encoding: 'url', declaredVersion: 1, blocking: 0 });
  });
});

describe('the payload pretty-printed', () => {
  it('is written as JSON with two blanks a level, each line knowing what it shows', () => {
    const doc = JSON.parse(ticket({ ts: '2026-12-20T07:00:00Z', extra: { a: [] } }));
    const found = checkPayload(JSON.stringify(doc), CTX)!;
    expect(found.lines.map((l) => l.text)).toEqual(JSON.stringify(doc, null, 2).split('\n'));
    expect(found.lines.find((l) => l.text.trim() === '"sku": "wine",')?.path).toBe('items[0].sku');
  });

  it("marks the faulty lines, a missing member's on its parent, and lists the problems in line order", () => {
    // Found in the order items, then top-level members; shown in the order of their lines.
    const text = JSON.stringify({ v: 1, src: 'bar', colour: 'red', ref: 't-1', currency: 'GEL', items: [{ sku: 'wine', name: 'Red wine', qty: 1, priceTetri: 4500 }] });
    const found = checkPayload(text, CTX)!;
    const marked = found.lines.filter((l) => l.severity !== null).map((l) => [l.text.trim(), l.severity]);
    expect(marked).toEqual([['"colour": "red",', 'info'], ['{', 'error']]);
    expect(found.problems.map((p) => [p.path, p.at])).toEqual([['colour', 3], ['items[0].priceMinor', 7]]);
    expect(found.lines[7]?.path).toBe('items[0]');
  });

  it('makes no lines for a payload over 20,000 characters', () => {
    const found = checkPayload(ticket({}, { name: 'x'.repeat(20_001) }), CTX)!;
    expect(found).toMatchObject({ tooLong: true, lines: [] });
  });
});
