// The chooser of a device paired as a display: what the screen shows, which till it mirrors, its
// theme and its text size. A theme or a size takes effect at once; the kind is kept on finishing.
import { useEffect, useRef, useState } from 'react';

import { CameraChooser, choiceOfTicked, chosenCameras, loadWallChoice, readCameraSettings, saveWallChoice, type CameraEntry } from '../cameras';
import { ResetButton } from '../connection/ResetDialog';
import { commands } from '../generated/bindings';
import type { DeviceView } from '../generated/records';
import { useT } from '../i18n/react';
import { applyFontScale, updatePreferences } from '../platform/preferences';
import { showToast } from '../platform/toasts';
import { errorText } from '../logger';
import { applyThemeMode } from '../skin/theme';
import { BASE_SIZE, DISPLAY_SIZES, nearestSize, withTheme, type DisplayChoice, type DisplayChoiceKind } from './choice';
import type { DisplaySettings } from './settings';

const D = 'corvanto.display.';
type Override = 'light' | 'dark' | null;
type Step = 'kinds' | 'order' | 'cameras';

function rootSize(): number {
  return parseFloat(getComputedStyle(document.documentElement).fontSize) || BASE_SIZE;
}

function useTills(): DeviceView[] {
  const [tills, setTills] = useState<DeviceView[]>([]);
  useEffect(() => {
    let live = true;
    // A list that cannot be read offers no till; the kinds stay usable.
    commands.listPairedDevices().then(
      (answer) => live && answer.status === 'ok' && setTills(answer.data.filter((d) => d.role === 'master' || d.role === 'terminal')),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return tills;
}

/** The venue's theme of a kind; the pickup board's while none is picked. */
export function venueTheme(settings: DisplaySettings, kind: DisplayChoiceKind | null) {
  if (kind === 'order') return settings.orderDisplay.theme;
  if (kind === 'cameras') return settings.cameraWall.theme;
  return settings.pickupBoard.theme;
}

export function DisplayChooser({ choice, settings, onSaved, onDone }: {
  choice: DisplayChoice | null;
  settings: DisplaySettings;
  onSaved: (choice: DisplayChoice) => void;
  onDone: (choice: DisplayChoice) => void;
}) {
  const { t, language } = useT();
  const tills = useTills();
  const [step, setStep] = useState<Step>('kinds');
  const [override, setOverride] = useState<Override>(choice?.theme ?? null);
  const [kind, setKind] = useState<DisplayChoiceKind | null>(choice?.kind ?? null);
  const start = useRef(rootSize());
  const [size, setSize] = useState(() => nearestSize(start.current));
  const pressed = useRef<number | null>(null);

  // The chooser itself is drawn at the base size; on leaving, the chosen size applies.
  useEffect(() => {
    applyFontScale(BASE_SIZE);
    return () => applyFontScale(pressed.current ?? start.current);
  }, []);
  useEffect(() => applyThemeMode(override ?? venueTheme(settings, kind)), [override, settings, kind]);

  const pickTheme = (next: Override) => {
    setOverride(next);
    if (choice) {
      const saved = withTheme(choice, next);
      onSaved(saved);
    }
  };
  const pickSize = (px: number) => {
    setSize(px);
    pressed.current = px;
    updatePreferences({ display: { fontScale: px } }).catch((failure: unknown) => showToast({ tone: 'error', title: errorText(failure) }));
  };
  const [cameras, setCameras] = useState<CameraEntry[] | null>(null);
  const pickCameras = async () => setCameras([...(await readCameraSettings()).registry]);
  const finish = (next: DisplayChoice) => onDone(withTheme(next, override));
  const percent = new Intl.NumberFormat(language, { style: 'percent', maximumFractionDigits: 0 });

  return (
    <div className="display-chooser">
      <div className="display-chooser__card">
        <h1 className="display-chooser__title">{t(`${D}choose_title`)}</h1>
        <div className="display-chooser__kinds">
          {(['pickup', 'order', 'cameras'] as const).map((k) => (
            <button key={k} type="button" aria-pressed={kind === k} className={kind === k ? 'display-chooser__kind display-chooser__kind--on' : 'display-chooser__kind'}
              onClick={() => {
                setKind(k);
                if (k === 'pickup') finish({ kind: 'pickup' });
                else setStep(k);
              }}>
              {t(`${D}kind_${k}`)}
            </button>
          ))}
        </div>
        {step === 'order' ? (
          <section className="display-chooser__step" aria-label={t(`${D}choose_terminal`)}>
            <h2>{t(`${D}choose_terminal`)}</h2>
            <div className="display-chooser__row">
              {tills.map((till) => (
                <button key={till.id} type="button" aria-pressed={choice?.terminalId === till.id}
                  className={choice?.terminalId === till.id ? 'display-chooser__option display-chooser__option--on' : 'display-chooser__option'}
                  onClick={() => finish({ kind: 'order', terminalId: till.id })}>
                  {till.name}
                </button>
              ))}
            </div>
          </section>
        ) : null}
        {step === 'cameras' ? (
          <section className="display-chooser__step" aria-label={t(`${D}choose_cameras`)}>
            <h2>{t(`${D}choose_cameras`)}</h2>
            <div className="display-chooser__row">
              <button type="button" className="display-chooser__option" onClick={() => void pickCameras()}>{t('corvanto.cameras.choose')}</button>
              <button type="button" className="display-chooser__option" onClick={() => finish({ kind: 'cameras' })}>{t(`${D}show_wall`)}</button>
            </div>
          </section>
        ) : null}
        {cameras !== null ? (
          <CameraChooser registry={cameras} initial={chosenCameras(cameras, loadWallChoice()).map((c) => c.id)} onCancel={() => setCameras(null)}
            onConfirm={(ids) => {
              // The wall of this screen shows the picked cameras, "all" when every one was picked.
              saveWallChoice(choiceOfTicked(cameras, ids));
              setCameras(null);
            }} />
        ) : null}
        <fieldset className="display-chooser__choice">
          <legend>{t('corvanto.device.theme')}</legend>
          {([[null, 'corvanto.device.venue_setting'], ['light', 'corvanto.device.theme_light'], ['dark', 'corvanto.device.theme_dark']] as const).map(([value, key]) => (
            <button key={key} type="button" aria-pressed={override === value}
              className={override === value ? 'display-chooser__option display-chooser__option--on' : 'display-chooser__option'}
              onClick={() => pickTheme(value)}>
              {t(key)}
            </button>
          ))}
        </fieldset>
        <fieldset className="display-chooser__choice">
          <legend>{t('corvanto.device.display_size')}</legend>
          {DISPLAY_SIZES.map((px) => (
            <button key={px} type="button" aria-pressed={size === px}
              className={size === px ? 'display-chooser__option display-chooser__option--on' : 'display-chooser__option'}
              onClick={() => pickSize(px)}>
              {percent.format(px / BASE_SIZE)}
            </button>
          ))}
        </fieldset>
        <div className="display-chooser__foot">
          <ResetButton ungated={false} />
        </div>
      </div>
    </div>
  );
}
