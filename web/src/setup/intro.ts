// The introduction film's rules: whether it was seen on this installation, and where a key press
// or a swipe moves it.
export const INTRO_SEEN_KEY = 'corvanto' + '.intro.seen';
export const SLIDES = 3;
export const SWIPE_MIN_PX = 50;

/** Seen once finished or skipped; a store that cannot be read counts as seen, so nobody is stuck in it. */
export function introSeen(storage: Pick<Storage, 'getItem'> | null): boolean {
  try {
    return storage === null || storage.getItem(INTRO_SEEN_KEY) === '1';
  } catch {
    return true;
  }
}

export function markIntroSeen(storage: Pick<Storage, 'setItem'> | null): void {
  try {
    storage?.setItem(INTRO_SEEN_KEY, '1');
  } catch {
    // Not kept: the film shows again next time, which is harmless.
  }
}

/** The slide after a step of +1 (onwards) or -1 (back), kept within the film. */
export const stepped = (slide: number, step: number) => Math.min(SLIDES - 1, Math.max(0, slide + step));

/** The step an arrow key or a horizontal swipe means; mirrored in a right-to-left language. */
export function stepOf(input: { key: string } | { swipeDx: number }, rtl: boolean): number {
  const sign = rtl ? -1 : 1;
  if ('key' in input) return input.key === 'ArrowRight' ? sign : input.key === 'ArrowLeft' ? -sign : 0;
  if (Math.abs(input.swipeDx) < SWIPE_MIN_PX) return 0;
  // A finger moving left brings the next slide in from the right.
  return input.swipeDx < 0 ? sign : -sign;
}
