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

/** An order's tab name as a screen shows it: the engine names a platform order "wolt #C3" by the
 *  platform's id, which reads as the platform's label instead. Any other name is kept. */
export function tabNameShown(tabName: string, platform: string | null | undefined): string {
  if (!platform) return tabName;
  if (tabName === platform) return platformLabel(platform);
  return tabName.startsWith(`${platform} #`) ? `${platformLabel(platform)}${tabName.slice(platform.length)}` : tabName;
}
