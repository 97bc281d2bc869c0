// The cameras' own settings as stored that have no document in the engine's contract yet: the
// camera library reads their texts here and checks each itself (the switch and the camera list are
// read typed, through readSettings); a patch is written in one call.
import { readSettingOrRefused, writeSettings } from './settings';

export type CameraTextKey = 'cameras.wall' | 'cameras.overlay' | 'cameras.preferLive' | 'cameras.providers' | 'cameras.hostDeviceId' | 'cameras.restreamerUrl' | 'cameras.viewRoles';

/** Each key's stored text (null when nothing is stored); a failed read throws unless `lenient`. */
export async function readCameraTexts(keys: readonly CameraTextKey[], lenient: boolean): Promise<(string | null)[]> {
  return Promise.all(keys.map((key) => (lenient ? readSettingOrRefused(key).catch(() => null) : readSettingOrRefused(key))));
}

/** Every entry at once, as `actorStaffId` (null: the window's own person); a refusal throws its line. */
export async function writeCameraTexts(actorStaffId: string | null, entries: [string, string][]): Promise<void> {
  await writeSettings(actorStaffId, entries);
}
