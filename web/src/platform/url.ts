// An address read as a URL, for the checks that decide where a request may go.

/** The address as a URL, or null when it is not one. */
export function urlOf(address: string): URL | null {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}
