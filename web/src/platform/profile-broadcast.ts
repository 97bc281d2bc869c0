// A screen that changes the stored profile without a reload (a new master address) hands the new
// profile to every window root that listens.
type Listener = (profile: unknown) => void;
const listeners = new Set<Listener>();

export function publishProfile(profile: unknown): void {
  for (const listener of [...listeners]) listener(profile);
}

export function subscribeProfile(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
