// The cancelled tickets this screen was told about, kept in the window's local storage so that a
// reload does not bring them back.
export const SEEN_KEY = 'corvanto.kds.cancelledSeen';
export const SEEN_LIMIT = 300;

export function readSeen(): string[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(SEEN_KEY) ?? '[]');
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

/** Adds the id as the newest; only the newest 300 are kept. */
export function markSeen(id: string): string[] {
  const next = [...readSeen().filter((s) => s !== id), id].slice(-SEEN_LIMIT);
  try {
    localStorage.setItem(SEEN_KEY, JSON.stringify(next));
  } catch {
    // A full or refused storage only means the card may come back after a reload.
  }
  return next;
}
