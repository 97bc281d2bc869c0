// The venue's own catalog as the listing's catalog page reaches it: the catalog tab's check and
// save, the brands write and the venue map, handed in by the window's frame (the settings own
// them). Without it the copy is not offered.
import type { SeedSection } from './seeding';

export type CopyTarget = { kind: 'new'; name: string } | { kind: 'replace'; brand: string };
export type CopyOutcome = { ok: true; brand: string; brandName: string } | { ok: false; problems: string[] };
export type VenueCatalogDoor = {
  copy(target: CopyTarget, sections: readonly SeedSection[], digits: number, language: string, listing: { bridgeVenueId: string; platform: string }): Promise<CopyOutcome>;
  itemCount(brand: string, digits: number, language: string): Promise<number>;
  brands(): Promise<{ slug: string; name: string }[]>;
};

let door: VenueCatalogDoor | null = null;

export function venueCatalogDoor(): VenueCatalogDoor | null {
  return door;
}

export function setVenueCatalogDoor(next: VenueCatalogDoor | null): void {
  door = next;
}
