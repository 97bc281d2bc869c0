// How two application versions compare: by the part before any "-", element by element.

export type VersionComparison = 'same' | 'behind' | 'ahead' | 'unknown';

function parts(version: string): number[] {
  return (version.split('-')[0] ?? '').split('.').map((part) => (/^\d+$/.test(part) ? Number(part) : 0));
}

/** Negative when `a` is older than `b`, 0 when equal, positive when newer. */
export function compareVersions(a: string, b: string): number {
  const left = parts(a);
  const right = parts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const d = (left[i] ?? 0) - (right[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

/** Where a device's version stands against ours; unknown when either is not known. */
export function versionStanding(theirs: string | null | undefined, ours: string | null | undefined): VersionComparison {
  if (!theirs || !ours) return 'unknown';
  const c = compareVersions(theirs, ours);
  return c === 0 ? 'same' : c < 0 ? 'behind' : 'ahead';
}
