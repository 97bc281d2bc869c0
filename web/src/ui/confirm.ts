// A button that asks for a second tap before it acts: the first tap arms it (for 3 s, the caller's
// timer), and a second within 400 ms of the first is taken for a bounce of the same finger.
export const CONFIRM_MS = 3000;
const BOUNCE_MS = 400;

export function confirmTap(armedAt: number | null, now: number): 'arm' | 'ignore' | 'fire' {
  if (armedAt === null) return 'arm';
  return now - armedAt < BOUNCE_MS ? 'ignore' : 'fire';
}
