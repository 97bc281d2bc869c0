// The venue settings the kitchen screen reads. Whether the stations run is the engine's reading of
// "stations.enabled" (the older "kds.enabled" is not consulted: the engine routes by the one
// switch); the age thresholds fall back to their older "kds." key when absent; anything
// unreadable falls back to its default.
import { readSettingOrNull } from '../platform/client';
import { isObject } from '../platform/guards';
import { jsonOrNull, readSettingTextOrNull } from '../platform/settings';
import { DEFAULT_THRESHOLDS, parseThresholds, type Thresholds } from './age';

export type Station = { id: string; name: string };
export type KitchenConfig = {
  enabled: boolean;
  stations: Station[];
  thresholds: Thresholds;
  courseNames: string[] | null;
  platformPrep: number | null;
  newOrderChime: string;
};

export const DEFAULT_CONFIG: KitchenConfig = {
  enabled: true,
  stations: [],
  thresholds: DEFAULT_THRESHOLDS,
  courseNames: null,
  platformPrep: null,
  newOrderChime: 'chime',
};

async function ageThresholdsText(): Promise<string | null> {
  return (await readSettingTextOrNull('stations.ageThresholds')) ?? readSettingTextOrNull('kds.ageThresholds');
}

/** The station list; null when what is stored cannot be read as one. */
export function parseStations(text: string | null): { stations: Station[]; screens: boolean } | null {
  if (text === null || text.trim() === '') return { stations: [], screens: true };
  const value = jsonOrNull(text);
  if (!Array.isArray(value)) return null;
  const stations: Station[] = [];
  let screens = value.length === 0;
  for (const entry of value) {
    if (!isObject(entry) || typeof entry.id !== 'string') continue;
    stations.push({ id: entry.id, name: typeof entry.name === 'string' && entry.name.trim() ? entry.name.trim() : entry.id });
    const output = typeof entry.output === 'string' ? entry.output : entry.printerId ? 'both' : 'screen';
    if (output !== 'printer') screens = true;
  }
  return { stations, screens };
}

/** The first nine course names, or null for the default names when any is empty. */
export function parseCourseNames(text: string | null): string[] | null {
  const value = jsonOrNull(text);
  if (!Array.isArray(value)) return null;
  const names = value.slice(0, 9).filter((n): n is string => typeof n === 'string').map((n) => n.trim());
  return names.length === 0 || names.some((n) => n === '') ? null : names;
}

export async function readKitchenConfig(): Promise<KitchenConfig> {
  const [stationsText, stationsOn, thresholdsText, coursesText, autoAccept, chimes] = await Promise.all([
    readSettingTextOrNull('stations'),
    readSettingOrNull('stations.enabled'),
    ageThresholdsText(),
    readSettingTextOrNull('coursing.names'),
    readSettingTextOrNull('intake.autoAccept'),
    readSettingTextOrNull('intake.chimes'),
  ]);
  const stations = parseStations(stationsText);
  const prep = jsonOrNull(autoAccept);
  const prepMinutes = isObject(prep) ? prep.prepTimeMinutes : null;
  const chime = jsonOrNull(chimes);
  return {
    enabled: stationsOn !== false && (stations === null || stations.screens),
    stations: stations?.stations ?? [],
    thresholds: parseThresholds(thresholdsText),
    courseNames: parseCourseNames(coursesText),
    platformPrep: typeof prepMinutes === 'number' && Number.isInteger(prepMinutes) && prepMinutes > 0 ? prepMinutes : null,
    newOrderChime: isObject(chime) && typeof chime.newOrder === 'string' ? chime.newOrder : 'chime',
  };
}

export const stationName = (stations: readonly Station[], id: string) => stations.find((s) => s.id === id)?.name ?? id;
