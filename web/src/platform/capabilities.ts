// What each delivery platform allows, as the screens need it before any listing is read: whether an
// order can be rejected, whether the platform takes an almost-ready notice, whether handing a
// pickup to the customer is the venue's to report, and whether an unanswered order times out. A
// platform this build does not know does none of these, but may still time an order out.
export type PlatformCapabilities = { canReject: boolean; supportsReadySoon: boolean; pickupHandoverIsOurs: boolean; hasAcceptTimeout: boolean };

const KNOWN: Record<string, PlatformCapabilities> = {
  wolt: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: true, hasAcceptTimeout: true },
  glovo: { canReject: false, supportsReadySoon: false, pickupHandoverIsOurs: false, hasAcceptTimeout: false },
  bolt: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: true, hasAcceptTimeout: true },
  deliveroo: { canReject: true, supportsReadySoon: true, pickupHandoverIsOurs: false, hasAcceptTimeout: true },
  deliveryhero: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: true, hasAcceptTimeout: true },
  ubereats: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: false, hasAcceptTimeout: true },
  direct: { canReject: true, supportsReadySoon: false, pickupHandoverIsOurs: false, hasAcceptTimeout: false },
};

const UNKNOWN: PlatformCapabilities = { canReject: false, supportsReadySoon: false, pickupHandoverIsOurs: false, hasAcceptTimeout: true };

export function platformCapabilities(platform: string | null | undefined): PlatformCapabilities {
  return (platform && Object.prototype.hasOwnProperty.call(KNOWN, platform) ? KNOWN[platform] : undefined) ?? UNKNOWN;
}
