// The label service's answers that need no pass: how a locate request from another terminal is
// answered, and what becomes of one bound label in a pass.
import type { ShelfLabelLocateAnswer } from '../generated/records';
import type { Driver } from './driver';

export const LOCATE_SECONDS = 30;
export const NOT_SET_UP = 'that label system is not set up on the main terminal';
export const CANNOT_FLASH = 'this label system cannot flash a label';

/** The answer to a locate request, given the driver of the request's connection (none: not set up). */
export async function answerLocate(code: string, driver: Pick<Driver, 'locate'> | Partial<Driver> | undefined): Promise<ShelfLabelLocateAnswer> {
  if (!driver) return { ok: false, message: NOT_SET_UP };
  if (typeof driver.locate !== 'function') return { ok: false, message: CANNOT_FLASH };
  try {
    await driver.locate(code, LOCATE_SECONDS);
    return { ok: true };
  } catch (failure) {
    return { ok: false, message: failure instanceof Error ? failure.message : String(failure) };
  }
}

export type Decision =
  | { push: true; withSecond: boolean }
  | { push: false; standing: 'item_gone' | 'catalog_unread' | 'no_model'; free: boolean };

export interface BindingFacts {
  split: boolean; // a split other than "none", with a second item
  firstFace: boolean;
  secondFace: boolean;
  firstBrandRead: boolean;
  secondBrandRead: boolean;
  modelKnown: boolean;
}

// The decisions there are, made once: a pass decides for every bound label.
const UNREAD: Decision = { push: false, standing: 'catalog_unread', free: false };
const NO_MODEL: Decision = { push: false, standing: 'no_model', free: false };
const GONE: Decision = { push: false, standing: 'item_gone', free: true };
const ALONE: Decision = { push: true, withSecond: false };
const WITH_SECOND: Decision = { push: true, withSecond: true };

/** Whether a bound label is pushed, held or freed in this pass. */
export function decide(facts: BindingFacts): Readonly<Decision> {
  if (facts.split && !facts.secondFace && !facts.secondBrandRead) return UNREAD;
  if (facts.firstFace) {
    if (!facts.modelKnown) return NO_MODEL;
    // A second item gone from a read catalog leaves the label to the first alone.
    return facts.split && facts.secondFace ? WITH_SECOND : ALONE;
  }
  return facts.firstBrandRead ? GONE : UNREAD;
}
