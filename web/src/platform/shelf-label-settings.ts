// The shelf labels' own settings: their connections, and the label style and block designs, which
// the engine keeps as plain JSON and which the label service and its tab check element by element.
// The connections are read and written whole, in the engine's record.
import type { ShelfLabelConnectionDoc, ShelfLabelConnectionDocInput } from '../generated/records';
import { readSettingOrNull } from './client';
import { writeSetting } from './settings';

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export const readLabelConnectionsSetting = async (): Promise<ShelfLabelConnectionDoc[]> => (await readSettingOrNull('shelfLabels.connections')) ?? [];
export const readLabelStyleSetting = (): Promise<unknown> => readSettingOrNull('shelfLabels.style');
export const readLabelDesignsSetting = async (): Promise<unknown[]> => listOf(await readSettingOrNull('shelfLabels.designs'));

/** Writes the connections as `actorStaffId`, who needs catalog.write for any shelf-label key. */
export async function writeLabelConnectionsSetting(actorStaffId: string | null, connections: ShelfLabelConnectionDocInput[]): Promise<void> {
  await writeSetting(actorStaffId, 'shelfLabels.connections', connections);
}
