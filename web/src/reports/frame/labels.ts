// A date as a chart's axis names it: weekday and day while a chart has few bars, the short date
// (day and month in the language's order) when it has many.
export function dayLabel(date: string, kind: 'weekday' | 'short', language: string): string {
  const at = new Date(`${date}T12:00:00Z`);
  if (Number.isNaN(at.getTime())) return date;
  try {
    const options: Intl.DateTimeFormatOptions = kind === 'weekday' ? { weekday: 'short', day: 'numeric', timeZone: 'UTC' } : { day: 'numeric', month: 'numeric', timeZone: 'UTC' };
    return new Intl.DateTimeFormat(language, options).format(at);
  } catch {
    return date.slice(5);
  }
}
