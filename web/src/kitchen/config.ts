// The venue settings the kitchen screen reads, each as the engine's reader answers it in one read.
// Whether the stations run is the engine's reading of "stations.enabled" (the older "kds.enabled"
// is not consulted: the engine routes by the one switch); the age thresholds fall back to their
// older "kds." key when the newer is not stored; a read that fails leaves every default.
import { readSettings } from '../platform/client';
import type { SettingsRead } from '../generated/records';
import { stationsOf, type Station } from '../venue/stations';
import { DEFAULT_THRESHOLDS, thresholdsOf, type Thresholds } from './age';
import { decisionPoint } from './incoming-rules';

export type { Station };
export type KitchenConfig = {
  enabled: boolean;
  stations: Station[];
  thresholds: Thresholds;
  courseNames: string[] | null;
  platformPrep: number | null;
  newOrderChime: string;
  /** Where platform orders are decided: "front", "expo" or "station:<id>". */
  intakePoint: string;
};

export const DEFAULT_CONFIG: KitchenConfig = {
  enabled: true,
  stations: [],
  thresholds: DEFAULT_THRESHOLDS,
  courseNames: null,
  platformPrep: null,
  newOrderChime: 'chime',
  intakePoint: 'front',
};

const KEYS = [
  'stations', 'stations.enabled', 'stations.ageThresholds', 'kds.ageThresholds', 'coursing.names', 'intake.autoAccept', 'intake.chimes',
  'stations.intakeDecisionPoint', 'stations.acceptIntake',
] as const;

/** The first nine course names, or null for the default names when any is empty. */
export function parseCourseNames(list: readonly string[] | null | undefined): string[] | null {
  if (!list) return null;
  const names = list.slice(0, 9).map((n) => n.trim());
  return names.length === 0 || names.some((n) => n === '') ? null : names;
}

export function kitchenConfigOf(read: SettingsRead): KitchenConfig {
  const stations = stationsOf(read.stations ?? null);
  return {
    enabled: read['stations.enabled'] !== false && stations.screens,
    stations: stations.stations,
    thresholds: thresholdsOf(read['stations.ageThresholds'] ?? read['kds.ageThresholds']),
    courseNames: parseCourseNames(read['coursing.names']),
    platformPrep: read['intake.autoAccept']?.prepTimeMinutes ?? null,
    newOrderChime: read['intake.chimes']?.newOrder ?? 'chime',
    intakePoint: decisionPoint(read['stations.intakeDecisionPoint'], read['stations.acceptIntake']),
  };
}

export async function readKitchenConfig(): Promise<KitchenConfig> {
  return kitchenConfigOf(await readSettings(KEYS).catch((): SettingsRead => ({})));
}
