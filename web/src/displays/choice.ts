// What a device paired as a display shows: the choice made at the screen itself, kept in the
// device's store, and the text sizes the screen offers.
import { isObject } from '../platform/guards';
import { store } from '../store';

export type DisplayChoiceKind = 'order' | 'pickup' | 'cameras';
export type DisplayChoice = { kind: DisplayChoiceKind; terminalId?: string; theme?: 'light' | 'dark' };

export const CHOICE_KEY = 'display_config';

/** Root text sizes in pixels, offered as percentages of 18. */
export const DISPLAY_SIZES = [14.4, 18, 22.5, 27] as const;
export const BASE_SIZE = 18;

/** The stored choice, or null for anything that is not one. */
export function parseChoice(stored: unknown): DisplayChoice | null {
  if (!isObject(stored)) return null;
  const { kind, terminalId, theme } = stored;
  if (kind !== 'order' && kind !== 'pickup' && kind !== 'cameras') return null;
  const choice: DisplayChoice = { kind };
  if (kind === 'order' && typeof terminalId === 'string' && terminalId !== '') choice.terminalId = terminalId;
  if (theme === 'light' || theme === 'dark') choice.theme = theme;
  return choice;
}

export async function readChoice(): Promise<DisplayChoice | null> {
  return parseChoice(await store.getItem(CHOICE_KEY));
}

export function saveChoice(choice: DisplayChoice): Promise<void> {
  return store.setItem(CHOICE_KEY, choice);
}

/** The same choice with another theme override, or none. */
export function withTheme(choice: DisplayChoice, theme: 'light' | 'dark' | null): DisplayChoice {
  const { theme: _old, ...rest } = choice;
  return theme ? { ...rest, theme } : rest;
}

/**
 * The size first shown as picked: the one nearest the current root size, starting from 18, so a
 * tie keeps the earlier pick.
 */
export function nearestSize(current: number): number {
  let best: number = BASE_SIZE;
  for (const size of DISPLAY_SIZES) if (Math.abs(size - current) < Math.abs(best - current)) best = size;
  return best;
}
