// The shelf labels' own settings: their connections, label style and block designs, which the
// engine keeps as stored JSON without a document of its own. Read here as stored, and checked
// element by element by the label service and its tab; the connections are written whole.
import { readSettingJsonOrNull, writeSettings } from './settings';

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export const readLabelConnectionsSetting = async (): Promise<unknown[]> => listOf(await readSettingJsonOrNull('shelfLabels.connections'));
export const readLabelStyleSetting = (): Promise<unknown> => readSettingJsonOrNull('shelfLabels.style');
export const readLabelDesignsSetting = async (): Promise<unknown[]> => listOf(await readSettingJsonOrNull('shelfLabels.designs'));

/** Writes the connections as `actorStaffId`, who needs catalog.write for any shelf-label key. */
export async function writeLabelConnectionsSetting(actorStaffId: string | null, connections: readonly unknown[]): Promise<void> {
  await writeSettings(actorStaffId, [['shelfLabels.connections', JSON.stringify(connections)]]);
}
