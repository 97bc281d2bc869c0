// The shelf labels' own settings: their connections, read as the engine reads them, and the label
// style and block designs, which the engine keeps as stored JSON without a document of its own and
// which the label service and its tab check element by element. The connections are written whole.
import { readSettingOrNull } from './client';
import { readSettingJsonOrNull, writeSettings } from './settings';

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export const readLabelConnectionsSetting = async (): Promise<unknown[]> => listOf(await readSettingOrNull('shelfLabels.connections'));
export const readLabelStyleSetting = (): Promise<unknown> => readSettingJsonOrNull('shelfLabels.style');
export const readLabelDesignsSetting = async (): Promise<unknown[]> => listOf(await readSettingJsonOrNull('shelfLabels.designs'));

/** Writes the connections as `actorStaffId`, who needs catalog.write for any shelf-label key. */
export async function writeLabelConnectionsSetting(actorStaffId: string | null, connections: readonly unknown[]): Promise<void> {
  await writeSettings(actorStaffId, [['shelfLabels.connections', JSON.stringify(connections)]]);
}
