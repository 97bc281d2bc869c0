// The one test of a business date's text: "YYYY-MM-DD" naming a real calendar day. A leaf of its
// own, so the rules that check a stored or typed day take it without the page's settings client.

/** A "YYYY-MM-DD" text naming a real calendar day ("2024-02-30" and "2024-13-01" are none). */
export function isCalendarDate(value: unknown): value is string {
  if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
  const day = new Date(`${value}T12:00:00Z`);
  return !Number.isNaN(day.getTime()) && day.toISOString().slice(0, 10) === value;
}
