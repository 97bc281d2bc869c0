// The revenue-service lists as CSV files: UTF-8 with a byte-order mark, CR LF after every row,
// and a text that a spreadsheet would run as a formula kept as text.

export type Cell = string | number | null | undefined;

const PLAIN_NUMBER = /^[+-]?\d+([.,]\d+)*$/;

export function csvCell(value: Cell): string {
  if (value === null || value === undefined) return '';
  let text = String(value);
  if (/^[=+\-@\t\r]/.test(text) && !PLAIN_NUMBER.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Major units with a point and two decimals, the sign in front. */
export function csvMoney(minor: number): string {
  const sign = minor < 0 ? '-' : '';
  const abs = Math.abs(minor);
  return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, '0')}`;
}

/** An instant the service wrote, to the minute. */
export const csvServiceInstant = (text: string | null | undefined): string => (text ? text.slice(0, 16).replace('T', ' ') : '');

export function csvText(header: string[], rows: Cell[][]): string {
  return '\uFEFF' + [header, ...rows].map((row) => row.map(csvCell).join(',') + '\r\n').join('');
}

/** "<prefix>-YYYYMMDDHHMMSS.csv" in local time. */
export function csvFileName(prefix: string, at: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${prefix}-${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}.csv`;
}
