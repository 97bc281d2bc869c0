// Which questions the wizard asks, recomputed from the answers after every answer.
import type { Answers } from './answers';

export type Step =
  | 'welcome'
  | 'preset'
  | 'order_types'
  | 'tables'
  | 'kitchen'
  | 'coursing'
  | 'identity'
  | 'hours'
  | 'printer'
  | 'manager'
  | 'backup'
  | 'summary';

export type StepContext = {
  /** The roster already holds an active person who may write staff. */
  hasStaffWriter?: boolean;
  /** This device is a master on a mobile platform. */
  androidMaster?: boolean;
};

/** The steps "Skip this" is offered on. */
export const SKIPPABLE: ReadonlySet<Step> = new Set<Step>(['tables', 'kitchen', 'coursing', 'identity', 'hours', 'printer', 'backup']);

function seatsGuests(answers: Answers): boolean {
  return !answers.orderTypes || answers.orderTypes.length === 0 || answers.orderTypes.includes('dine_in');
}

/** Coursing is asked, and applied, only where guests sit and a kitchen cooks. */
export function coursingApplies(answers: Answers): boolean {
  return seatsGuests(answers) && answers.kitchen !== false;
}

export function stepsFor(answers: Answers, context: StepContext = {}): Step[] {
  const connected = answers.backoffice === 'connected';
  const steps: Step[] = ['welcome', 'preset', 'order_types'];
  if (seatsGuests(answers)) steps.push('tables');
  steps.push('kitchen');
  if (coursingApplies(answers)) steps.push('coursing');
  if (!connected) steps.push('identity', 'hours');
  steps.push('printer');
  if (!connected && !context.hasStaffWriter) steps.push('manager');
  if (context.androidMaster) steps.push('backup');
  steps.push('summary');
  return steps;
}

/** The questions only: the list without the welcome and the summary. */
export function questionsOf(steps: readonly Step[]): Step[] {
  return steps.filter((step) => step !== 'welcome' && step !== 'summary');
}

/** "Question {{index}} of {{total}}", or none on the welcome and the summary. */
export function progressOf(step: Step, steps: readonly Step[]): { index: number; total: number } | null {
  const questions = questionsOf(steps);
  const at = questions.indexOf(step);
  return at < 0 ? null : { index: at + 1, total: questions.length };
}

/** The step after `current` in the list the answers now give; the summary when none follows. */
export function stepAfter(current: Step, answers: Answers, context: StepContext = {}): Step {
  const steps = stepsFor(answers, context);
  const at = steps.indexOf(current);
  if (at >= 0) return steps[Math.min(at + 1, steps.length - 1)] ?? 'summary';
  // The step left the list with this answer: go on from where it stood in the full order.
  const all: Step[] = ['welcome', 'preset', 'order_types', 'tables', 'kitchen', 'coursing', 'identity', 'hours', 'printer', 'manager', 'backup', 'summary'];
  for (const later of all.slice(all.indexOf(current) + 1)) if (steps.includes(later)) return later;
  return 'summary';
}
