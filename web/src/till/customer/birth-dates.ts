// The birth date last read for an order, from a scanned ID or an attached customer's record: an
// age-restricted item added later is cleared by it without asking again. It belongs to that one
// order and is ignored for any other.
import { ageOn } from '../adjust/rules';

let remembered: { orderId: string; birthDate: string } | null = null;

export function rememberBirthDate(orderId: string, birthDate: string | null | undefined): void {
  if (birthDate) remembered = { orderId, birthDate };
}

export function rememberedBirthDate(orderId: string): string | null {
  return remembered?.orderId === orderId ? remembered.birthDate : null;
}

/** Whether the order's remembered birth date clears `minimumAge` today; ages are taken at today's date in UTC. */
export function clearedByBirthDate(orderId: string, minimumAge: number, now: Date = new Date()): boolean {
  const birthDate = rememberedBirthDate(orderId);
  if (!birthDate) return false;
  const age = ageOn(birthDate, now.toISOString().slice(0, 10));
  return age !== null && age >= minimumAge;
}

/** Forgets every remembered date (tests). */
export function forgetBirthDates(): void {
  remembered = null;
}
