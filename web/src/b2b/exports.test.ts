import { describe, expect, it } from 'vitest';

import { csvCell, csvFileName, csvMoney, csvServiceInstant, csvText } from './exports';

describe('CSV exports', () => {
  it('starts with the byte-order mark and ends every row with CR LF', () => {
    const text = csvText(['Number', 'Total'], [['1', csvMoney(1050)], ['2', csvMoney(-5)]]);
    expect([...new TextEncoder().encode(text).slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(text.slice(1)).toBe('Number,Total\r\n1,10.50\r\n2,-0.05\r\n');
  });

  it.each([
    ['=A1', "'=A1"],
    ['-12', '-12'],
    ['+1.234.5', '+1.234.5'],
    ['-12abc', "'-12abc"],
    ['@sum', "'@sum"],
    ['a "b", c', '"a ""b"", c"'],
    ['two\nlines', '"two\nlines"'],
    [null, ''],
  ])('%j is written as %j', (value, written) => {
    expect(csvCell(value)).toBe(written);
  });

  it("writes the service's instants to the minute and names the file by the local time", () => {
    expect(csvServiceInstant('2026-05-01T14:03:59')).toBe('2026-05-01 14:03');
    expect(csvFileName('waybills-issued', new Date(2026, 4, 1, 9, 5, 7))).toBe('waybills-issued-20260501090507.csv');
  });
});
