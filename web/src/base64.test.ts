import { afterEach, describe, expect, it, vi } from 'vitest';

const bytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 131 + 7) & 0xff);
const cases: [string, Uint8Array, string | null][] = [
  ['nothing', new Uint8Array(), ''],
  ['one byte', Uint8Array.of(0xff), '/w=='],
  ['two bytes', Uint8Array.of(0, 0xfe), 'AP4='],
  ['three bytes', Uint8Array.of(0x4d, 0x61, 0x6e), 'TWFu'],
  ['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i), null],
  // Past one slice of String.fromCharCode, by a byte.
  ['two slices and one byte', bytes(0x10001), null],
];

// Bytes whose standard text holds '+', '/' or padding, so that each difference of the URL-safe one shows.
const urlCases: [string, Uint8Array, string][] = [
  ['nothing', new Uint8Array(), ''],
  ['one byte', Uint8Array.of(0xff), '_w'],
  ['two bytes', Uint8Array.of(0xfb, 0xff), '-_8'],
  ['three bytes', Uint8Array.of(0xfb, 0xef, 0xff), '--__'],
];

describe.each([
  ['by the script', false],
  ['by the web view', true],
])('Base64 %s', (_, native) => {
  afterEach(() => {
    delete (Uint8Array.prototype as { toBase64?: unknown }).toBase64;
    delete (Uint8Array as { fromBase64?: unknown }).fromBase64;
    vi.resetModules();
  });
  const load = async () => {
    if (native) {
      // The web view's conversions, as the page finds them: the module takes them when it loads.
      Object.assign(Uint8Array.prototype, { toBase64(this: Uint8Array) { return Buffer.from(this).toString('base64'); } });
      Object.assign(Uint8Array, { fromBase64: (text: string) => {
        if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 !== 0) throw new SyntaxError('not strict Base64');
        return new Uint8Array(Buffer.from(text, 'base64'));
      } });
    }
    vi.resetModules();
    return import('./base64');
  };

  it.each(cases)('carries %s there and back', async (_, raw, text) => {
    const { fromBase64, toBase64 } = await load();
    const encoded = toBase64(raw);
    if (text !== null) expect(encoded).toBe(text);
    expect(encoded).toBe(Buffer.from(raw).toString('base64'));
    expect(fromBase64(encoded)).toEqual(raw);
  });

  it('reads text the strict reading refuses by the looser rules, and refuses what is not Base64', async () => {
    const { fromBase64 } = await load();
    expect(fromBase64('TWE')).toEqual(Uint8Array.of(0x4d, 0x61));
    expect(fromBase64('TW Fu')).toEqual(Uint8Array.of(0x4d, 0x61, 0x6e));
    expect(() => fromBase64('T*Fu')).toThrow();
  });

  it.each(urlCases)('carries %s in the URL-safe alphabet, read padded or not', async (_, raw, text) => {
    const { fromBase64Url, toBase64Url } = await load();
    expect(toBase64Url(raw)).toBe(text);
    expect(fromBase64Url(text)).toEqual(raw);
    expect(fromBase64Url(text + '='.repeat((4 - (text.length % 4)) % 4))).toEqual(raw);
  });

  it('refuses URL-safe text that is not Base64', async () => {
    const { fromBase64Url } = await load();
    expect(() => fromBase64Url('T*Fu')).toThrow();
    expect(() => fromBase64Url('TWFuT')).toThrow();
  });
});
