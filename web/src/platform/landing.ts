// Where the next sign-in in this window lands. A sign-in starts at order entry unless something
// the person chose just before asked for a page, as the first-run checklist's links do.

export type Landing = { path: string; state?: Record<string, unknown> };

let next: Landing | null = null;

export function landNextSignInOn(landing: Landing | null): void {
  next = landing;
}

/** The landing asked for, once; order entry when none was. */
export function takeLanding(): Landing {
  const taken = next ?? { path: '/' };
  next = null;
  return taken;
}

/** Points the window's address at the landing before the router, mounted after a sign-in, reads it
 * (its location state lives under "usr" in the history entry). */
export function applyLanding(landing: Landing): void {
  if (typeof window === 'undefined') return;
  const address = `${landing.path}${window.location.search}`;
  if (landing.state === undefined && window.location.pathname === landing.path) return;
  window.history.replaceState(landing.state === undefined ? null : { usr: landing.state, key: 'landing', idx: 0 }, '', address);
}
