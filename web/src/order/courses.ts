// Courses on a dine-in order: their names, the cycle of a line's course, the course the next
// items go to and the state a course group is in.
import type { OrderItemView, OrderView } from '../generated/records';

export const DEFAULT_COURSE_KEYS = ['corvanto.coursing.default_1', 'corvanto.coursing.default_2', 'corvanto.coursing.default_3'];
export const MAX_COURSES = 9;

/** The venue's own course names ("coursing.names" as the engine read it), the first nine trimmed; null when the defaults apply (none, or a blank one). */
export function courseNames(list: readonly string[] | null | undefined): string[] | null {
  const names = (list ?? []).slice(0, MAX_COURSES).map((name) => name.trim());
  return names.length > 0 && names.every((name) => name !== '') ? names : null;
}

export const courseCount = (names: string[] | null) => names?.length ?? DEFAULT_COURSE_KEYS.length;

export function coursingActive(enabled: boolean, order: Pick<OrderView, 'orderType' | 'source'> | null): boolean {
  return enabled && order !== null && order.orderType === 'dine_in' && order.source === 'pos';
}

/** A line's course after one tap: none → 1 → … → the last → none. */
export function nextCourse(course: number | null, last: number): number | null {
  if (course === null) return 1;
  return course >= last ? null : course + 1;
}

type Line = Pick<OrderItemView, 'course' | 'status' | 'kitchenState'>;

/** Whether a course already has a line the kitchen was sent. */
export function courseSent(lines: readonly Line[], course: number): boolean {
  return lines.some((l) => l.course === course && l.status !== 'pending' && l.status !== 'no_kitchen');
}

export type CoursePick = { course: number | null; sentWhenPicked: boolean };

/** A course picked now, remembering whether it had already gone to the kitchen. */
export function pickOf(course: number | null, lines: readonly Line[]): CoursePick {
  return { course, sentWhenPicked: course !== null && courseSent(lines, course) };
}

/**
 * The course new items go to: the person's pick while it still makes sense (no course, a course
 * that was already sent when picked, or one not sent since), else the first course nothing of
 * which has gone to the kitchen, else the last one.
 */
export function addingCourse(pick: CoursePick | null, lines: readonly Line[], count: number): number | null {
  if (pick && (pick.course === null || pick.sentWhenPicked || !courseSent(lines, pick.course))) return pick.course;
  for (let course = 1; course <= count; course += 1) if (!courseSent(lines, course)) return course;
  return count > 0 ? count : 1;
}

export type CourseState = 'waiting' | 'served' | 'ready' | 'sent';

export function courseState(lines: readonly Line[]): CourseState | null {
  const live = lines.filter((l) => l.status !== 'voided' && l.status !== 'comped');
  if (live.length === 0) return null;
  if (live.some((l) => l.status === 'pending')) return 'waiting';
  if (live.every((l) => l.kitchenState === 'served')) return 'served';
  if (live.every((l) => l.kitchenState === 'ready' || l.kitchenState === 'served')) return 'ready';
  return 'sent';
}
