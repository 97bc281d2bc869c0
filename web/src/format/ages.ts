// Ages as the device screens write them: the last action's age on the devices list (and an online
// order's), the whole-minute ages of the connection dialog and the clock a pairing code counts down by.

export type Text = { key: string; values?: Record<string, unknown> };

/** A last action's age, or null when it is old enough to be shown as its clock time. */
export function actionAge(ms: number): Text | null {
  const minutes = Math.floor(Math.max(0, ms) / 60_000);
  if (minutes < 1) return { key: 'corvanto.orders.age_just_now' };
  if (minutes < 60) return { key: 'corvanto.orders.age_minutes', values: { count: minutes } };
  if (minutes < 720) return { key: 'corvanto.orders.age_hours', values: { count: Math.floor(minutes / 60) } };
  return null;
}

/** A whole-minute age ("5m", "2h", "2h 5m", "3d"); null under one minute, when the "just now" forms apply. */
export function minutesAge(seconds: number): Text | null {
  const minutes = Math.floor(Math.max(0, seconds) / 60);
  if (minutes < 1) return null;
  if (minutes < 60) return { key: 'corvanto.kds.age', values: { count: minutes } };
  if (minutes < 1440) {
    const hours = Math.floor(minutes / 60);
    const mins = minutes % 60;
    return mins === 0 ? { key: 'corvanto.kds.age_hours', values: { hours } } : { key: 'corvanto.kds.age_hours_minutes', values: { hours, mins } };
  }
  return { key: 'corvanto.kds.age_days', values: { days: Math.floor(minutes / 1440) } };
}

/** The code clock: whole minutes, a colon and two-digit seconds. */
export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
