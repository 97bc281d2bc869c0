// What each delivery platform allows, as the screens need it before any listing is read: whether an
// order can be rejected, whether the platform takes an almost-ready notice, and whether handing a
// pickup to the customer is the venue's to report. A platform this build does not know does none.
export type PlatformCapabilities = { canReject: boolean; supportsReadySoon: boolean; pickupHandoverIsOurs: boolean };

const KNOWN: Record<string, PlatformCapabilities> = {
  wolt: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: true },
  glovo: { canReject: false, supportsReadySoon: false, pickupHandoverIsOurs: false },
  bolt: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: true },
  deliveroo: { canReject: true, supportsReadySoon: true, pickupHandoverIsOurs: false },
  deliveryhero: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: true },
  ubereats: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: false },
  direct: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: false },
};

const UNKNOWN: PlatformCapabilities = { canReject: false, supportsReadySoon: false, pickupHandoverIsOurs: false };

export function platformCapabilities(platform: string | null | undefined): PlatformCapabilities {
  return (platform && Object.prototype.hasOwnProperty.call(KNOWN, platform) ? KNOWN[platform] : undefined) ?? UNKNOWN;
}
