// The hours question: the same hours every day, weekdays and weekend apart, or later.
import type { OpeningRange } from './answers';
import { openingHoursProblems } from '../venue/hours';

export type HoursChoice =
  | { kind: 'same'; open: string; close: string }
  | { kind: 'split'; weekdays: { open: string; close: string }; weekend: { open: string; close: string } }
  | { kind: 'later' };

export const WEEKDAY_HOURS = Object.freeze({ open: '09:00', close: '22:00' });
export const WEEKEND_HOURS = Object.freeze({ open: '10:00', close: '23:00' });

/** Monday to Friday with the weekday times, Saturday and Sunday with the same or the weekend's; later answers none. */
export function weekOf(choice: HoursChoice): OpeningRange[] {
  if (choice.kind === 'later') return [];
  const weekdays = choice.kind === 'same' ? choice : choice.weekdays;
  const weekend = choice.kind === 'same' ? choice : choice.weekend;
  return [0, 1, 2, 3, 4, 5, 6].map((day) => {
    const times = day < 5 ? weekdays : weekend;
    return { day, open: times.open, close: times.close };
  });
}

/** "Continue" is offered only for a week with no problems. */
export function hoursProblems(choice: HoursChoice): string[] {
  return openingHoursProblems(weekOf(choice));
}
