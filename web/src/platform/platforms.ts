// How every screen names a delivery platform: by the platform's own name, or the marketplace
// brand the order came through when the platform sends one. The code keys on the wire ids.
export const PLATFORM_NAMES: Record<string, string> = {
  wolt: 'Wolt',
  glovo: 'Glovo',
  bolt: 'Bolt',
  deliveroo: 'Deliveroo',
  deliveryhero: 'Delivery Hero',
  ubereats: 'Uber Eats',
  direct: 'Corvanto',
};

export type PlatformBrandLike = { name?: string | null } | null | undefined;

export function platformLabel(platform: string, brand?: PlatformBrandLike): string {
  const named = brand?.name?.trim();
  if (named) return named;
  return PLATFORM_NAMES[platform] ?? platform;
}
