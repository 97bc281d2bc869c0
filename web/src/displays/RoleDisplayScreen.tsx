// The screen of a device paired as a display: what was chosen at the screen, in the venue's
// settings of that kind, with a faint gear that brings the chooser back.
import { useEffect, useState, type ReactNode } from 'react';

import { useT } from '../i18n/react';
import { applyThemeMode } from '../skin/theme';
import { CameraWall } from '../cameras';
import { readChoice, saveChoice, type DisplayChoice } from './choice';
import { DisplayChooser } from './DisplayChooser';
import { DisplaySurface, NotEnabled, SettingsUnreadable } from './DisplayWindowRouter';
import { OrderDisplayScreen } from './OrderDisplayScreen';
import { PickupBoardScreen } from './PickupBoardScreen';
import { useDisplaySettings, type DisplaySettings, type ThemeChoice } from './settings';

function Chosen({ choice, config }: { choice: DisplayChoice; config: DisplaySettings }): ReactNode {
  const kind = choice.kind === 'order' ? config.orderDisplay : choice.kind === 'pickup' ? config.pickupBoard : config.cameraWall;
  const theme: ThemeChoice = choice.theme ?? kind.theme;
  // A venue theme "system" follows the screen's own dark-mode preference, whatever the chooser left.
  useEffect(() => applyThemeMode(theme), [theme]);
  if (!kind.enabled) return <NotEnabled />;
  if (choice.kind === 'cameras')
    return (
      <DisplaySurface theme={theme} locale={config.cameraWall.locale}>
        <CameraWall options={config.cameraWall} />
      </DisplaySurface>
    );
  if (choice.kind === 'pickup') {
    return (
      <DisplaySurface theme={theme} locale={config.pickupBoard.locale}>
        <PickupBoardScreen config={config.pickupBoard} />
      </DisplaySurface>
    );
  }
  if (!choice.terminalId) return <NotEnabled />;
  return (
    <DisplaySurface theme={theme} locale={config.orderDisplay.locale}>
      <OrderDisplayScreen sourceId={choice.terminalId} config={config.orderDisplay} />
    </DisplaySurface>
  );
}

export function RoleDisplayScreen() {
  const { t } = useT();
  const { config, error } = useDisplaySettings();
  const [choice, setChoice] = useState<DisplayChoice | null | undefined>(undefined);
  const [choosing, setChoosing] = useState(false);
  useEffect(() => {
    let live = true;
    void readChoice().then((read) => live && setChoice(read));
    return () => {
      live = false;
    };
  }, []);
  if (choice === undefined || !config) return error !== null && choice !== undefined ? <SettingsUnreadable error={error} /> : null;
  const keep = (next: DisplayChoice) => {
    setChoice(next);
    void saveChoice(next);
  };
  if (choice === null || choosing) {
    return (
      <DisplayChooser choice={choice} settings={config} onSaved={keep} onDone={(next) => {
        keep(next);
        setChoosing(false);
      }} />
    );
  }
  return (
    <div className="display-role">
      <Chosen choice={choice} config={config} />
      <button type="button" className="display-role__gear" aria-label={t('corvanto.display.reconfigure')} title={t('corvanto.display.reconfigure')}
        onClick={() => setChoosing(true)}>
        <svg viewBox="0 0 24 24" width="24" height="24" aria-hidden="true">
          <path fill="currentColor" d="M19.4 13a7.7 7.7 0 0 0 0-2l2.1-1.6-2-3.5-2.5 1a7.6 7.6 0 0 0-1.7-1L15 3.2h-4l-.4 2.7a7.6 7.6 0 0 0-1.7 1l-2.5-1-2 3.5L6.5 11a7.7 7.7 0 0 0 0 2l-2.1 1.6 2 3.5 2.5-1a7.6 7.6 0 0 0 1.7 1l.4 2.7h4l.4-2.7a7.6 7.6 0 0 0 1.7-1l2.5 1 2-3.5zM12 15.5a3.5 3.5 0 1 1 0-7 3.5 3.5 0 0 1 0 7z" />
        </svg>
      </button>
    </div>
  );
}
