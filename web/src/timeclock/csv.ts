// The hours export's CSV form: UTF-8 with a byte-order mark, commas, every line ended by CR LF.
// A text that a spreadsheet would run as a formula gets a leading apostrophe unless it is a plain
// number, so a name like "=SUM(1)" cannot compute when the file is opened.

export type Cell = string | number | null | undefined;

const FORMULA_START = /^[=+\-@\t\r]/;
const PLAIN_NUMBER = /^[+-]?\d+([.,]\d+)*$/;

export function csvCell(cell: Cell): string {
  if (cell === null || cell === undefined) return '';
  let text = String(cell);
  if (typeof cell === 'string' && FORMULA_START.test(text) && !PLAIN_NUMBER.test(text)) text = `'${text}`;
  if (/[",\r\n]/.test(text)) text = `"${text.replaceAll('"', '""')}"`;
  return text;
}

export function csvText(rows: Cell[][]): string {
  return '\uFEFF' + rows.map((row) => row.map(csvCell).join(',') + '\r\n').join('');
}

// Minor units as a decimal number with the currency's digits: sign, units, a point, the minor
// units zero-padded; no point for a currency without minor units.
export function decimalAmount(minor: number, digits: number): string {
  const sign = minor < 0 ? '-' : '';
  const abs = BigInt(Math.abs(minor));
  if (digits <= 0) return sign + abs.toString();
  const scale = 10n ** BigInt(digits);
  return `${sign}${abs / scale}.${(abs % scale).toString().padStart(digits, '0')}`;
}

// "YYYYMMDDhhmmss" of the device's local time, the stamp in the export's file names.
export function fileStamp(at: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
}
