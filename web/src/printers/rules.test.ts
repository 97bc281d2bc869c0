// The printers tab's field rules and the reading of a printer's answers.
import { describe, expect, it } from 'vitest';

import { badgeOf, connectionSummary, identityLines, identityText, statusOf, typedMm, typedPort, typedUsbId, uniqueName, withKind } from './rules';

describe('the printers tab rules', () => {
  it('names an added printer after the ones that exist, case and spaces aside', () => {
    expect(uniqueName('Thermal Printer', [{ name: 'Thermal Printer' }, { name: ' thermal printer 2' }])).toBe('Thermal Printer 3');
    expect(uniqueName('  ', [])).toBe('Printer');
    expect(uniqueName('X', Array.from({ length: 99 }, (_, i) => ({ name: i === 0 ? 'X' : `X ${i + 1}` })))).toBe('X');
  });
  it.each([['0', 9100], ['70000', 9100], ['91a', 9100], ['9101', 9101], [' 65535 ', 65535]])('port %s → %i', (typed, port) => {
    expect(typedPort(typed, 9100)).toBe(port);
  });
  it.each([['04b8', 1208], ['0x0416', 1046], ['zz', undefined], ['0', undefined], ['12345', undefined]])('USB id %s → %s', (typed, id) => {
    expect(typedUsbId(typed)).toBe(id);
  });
  it.each([['101,6', false, 101.6], ['0', false, 50], ['350', false, 50], ['0', true, 0], ['2.54', true, 2.5], ['abc', false, 50]])('label length %s (gap %s) → %s', (typed, gap, mm) => {
    expect(typedMm(typed, 50, gap)).toBe(mm);
  });
  it('a label printer has no roles; back to receipt it keeps none until ticked', () => {
    const label = withKind({ id: 'a', name: 'A', transport: 'network', roles: ['receipt'] }, 'label');
    expect(label.roles).toEqual([]);
    expect(label.label).toEqual({ language: 'tspl', widthMm: 101.6, heightMm: 152.4, gapMm: 3, dpi: 203 });
    expect(withKind(label, 'receipt')).toEqual({ id: 'a', name: 'A', transport: 'network', roles: [] });
  });
  it('reads the identity and status answers', () => {
    expect(identityText([0x5f, 0x41, 0x42, 0x43, 0x2d, 0x38, 0x30, 0x00])).toBe('ABC-80');
    // Only DLE EOT 4 answered: being online needs the answer to DLE EOT 1.
    expect(badgeOf(statusOf(null, [0x12]))).toBe('Offline');
    expect(badgeOf(statusOf([0x16], [0x12]))).toBe('Ready');
    expect(badgeOf(statusOf([0x16], [0x72]))).toBe('Out of paper');
    expect(badgeOf(statusOf([0x36], [0x1e]))).toBe('Cover open');
    expect(badgeOf(statusOf(null, null))).toBe('No status');
    expect(identityLines({ manufacturer: 'ACME', model: 'T80', fontLanguage: 'CHINA GB18030' })).toEqual([
      'ACME T80 · font set CHINA GB18030',
      'This head\u2019s font set is \u201cCHINA GB18030\u201d, which cannot carry Latin-accented or non-Latin script beyond its own. Use transliterate to Latin, or ascii.'.replace('\u2019', "'"),
    ]);
    expect(connectionSummary({ id: 'a', name: 'A', transport: 'usb', vendorId: 1208, productId: 3605 })).toBe('USB 04b8:0e15');
    expect(connectionSummary({ id: 'a', name: 'A', transport: 'network' })).toBe('No address yet');
  });
});
