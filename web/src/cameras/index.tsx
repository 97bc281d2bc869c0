// The cameras feature as the rest of the window sees it: its settings tab, the wall the displays
// show, the chooser and the floor's camera layer (the frames mount its page).
import type { ReactNode } from 'react';

import { CamerasTab } from './CamerasTab';

export { CameraWall } from './CameraWall';
export { CamerasToolbar, FloorCameraRows, withPlacement } from './FloorCameraRows';
export { CameraDialog, CameraLayer, camerasSeeingTable, placementsOf, type Placement } from './floor';
export { choiceOfTicked, chosenCameras } from './rules';
export { CAMERAS_OFF, loadWallChoice, readCameraSettings, saveWallChoice, type CameraEntry, type CameraSettings } from './settings';
export { CameraChooser, useOnlineStates } from './stills';

export const CAMERAS_TABS: Readonly<Record<string, () => ReactNode>> = {
  cameras: () => <CamerasTab />,
};
