// The venue's kitchen stations as the kitchen screens and the reports name them.
import type { Station as StoredStation } from '../generated/records';
import { readSetting } from '../platform/client';

export type Station = { id: string; name: string };

/**
 * The stations as the engine reads them (null when none are stored or what is stored is not a
 * station list), each named by its id when its name is blank; `screens` says whether any shows on
 * a screen, as no list at all does.
 */
export function stationsOf(stored: readonly StoredStation[] | null | undefined): { stations: Station[]; screens: boolean } {
  const list = stored ?? [];
  const stations = list.map((s) => ({ id: s.id, name: s.name?.trim() || s.id }));
  const screens = list.length === 0 || list.some((s) => (s.output ?? (s.printerId ? 'both' : 'screen')) !== 'printer');
  return { stations, screens };
}

/** The stations' names, or none when the engine cannot read them. */
export const readStationNames = (): Promise<Station[]> => readSetting('stations').then((stored) => stationsOf(stored).stations, () => []);

/** A station's name as the venue set it, else its id. */
export const stationName = (stations: readonly Station[], id: string) => stations.find((s) => s.id === id)?.name ?? id;
