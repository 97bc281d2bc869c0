// What each delivery platform allows, as the screens need it before any listing is read: whether an
// order can be rejected and whether the platform takes an almost-ready notice. A platform this
// build does not know can do neither.
export type PlatformCapabilities = { canReject: boolean; supportsReadySoon: boolean };

const KNOWN: Record<string, PlatformCapabilities> = {
  wolt: { canReject: true, supportsReadySoon: false },
  glovo: { canReject: false, supportsReadySoon: false },
  bolt: { canReject: true, supportsReadySoon: false },
  deliveroo: { canReject: true, supportsReadySoon: true },
  deliveryhero: { canReject: true, supportsReadySoon: false },
  ubereats: { canReject: true, supportsReadySoon: false },
  direct: { canReject: true, supportsReadySoon: false },
};

const UNKNOWN: PlatformCapabilities = { canReject: false, supportsReadySoon: false };

export function platformCapabilities(platform: string | null | undefined): PlatformCapabilities {
  return (platform && Object.prototype.hasOwnProperty.call(KNOWN, platform) ? KNOWN[platform] : undefined) ?? UNKNOWN;
}
