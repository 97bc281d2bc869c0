// The camera wall: the Cameras screen's grid hung on a monitor, a page at a time when it rotates.
// It never plays live video and has no buttons; which cameras it shows is this device's own choice.
import { useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { useVenueSettingsRead } from '../platform/venue-settings';
import { chosenCameras, pageHoldMs, wallPages } from './rules';
import { loadWallChoice, readCameraSettings, type CameraSettings } from './settings';
import { CameraGrid, useOnlineStates } from './stills';
import './cameras.css';

export type WallOptions = { showNames: boolean; overlay: boolean; rotate: boolean; pageSize: unknown; rotateSeconds: unknown };

/** Cameras a page: 4 unless a positive whole number is stored. */
export const wallPageSize = (stored: unknown): number => (typeof stored === 'number' && Number.isInteger(stored) && stored > 0 ? stored : 4);
/** Seconds a page is held: 20 unless a number of at least 5 is stored, then rounded. */
export const wallRotateSeconds = (stored: unknown): number => (typeof stored === 'number' && Number.isFinite(stored) && stored >= 5 ? Math.round(stored) : 20);

const readOrNull = (): Promise<CameraSettings | null> => readCameraSettings();

export function CameraWall({ options }: { options: WallOptions }) {
  const { t } = useT();
  const [settings] = useVenueSettingsRead(readOrNull, null);
  const [choice] = useState(loadWallChoice);
  const states = useOnlineStates(settings);
  const [page, setPage] = useState(0);
  const cameras = settings ? chosenCameras(settings.registry, choice) : [];
  const pages = wallPages(cameras, options.rotate, wallPageSize(options.pageSize));
  const holdMs = pageHoldMs(wallRotateSeconds(options.rotateSeconds));
  useEffect(() => {
    if (pages.length < 2) return;
    const timer = window.setInterval(() => setPage((p) => (p + 1) % pages.length), holdMs);
    return () => window.clearInterval(timer);
  }, [pages.length, holdMs]);
  if (!settings) return <div className="camera-wall" />;
  let message: string | null = null;
  if (!settings.enabled) message = t('corvanto.display.cameras_module_off');
  else if (settings.registry.length === 0) message = t('corvanto.cameras.empty');
  else if (cameras.length === 0) message = t('corvanto.cameras.selectionEmpty');
  if (message)
    return (
      <div className="display-message" role="status">
        <p>{message}</p>
      </div>
    );
  // Fewer pages than before: the last one is shown.
  const shown = Math.min(page, pages.length - 1);
  return (
    <div className="camera-wall">
      <CameraGrid cameras={pages[shown] ?? []} states={states} overlay={options.overlay && settings.overlay} showNames={options.showNames} />
      {pages.length > 1 ? (
        <div className="camera-wall__dots" aria-hidden="true">
          {pages.map((_, i) => (
            <span key={i} aria-current={i === shown} />
          ))}
        </div>
      ) : null}
    </div>
  );
}
