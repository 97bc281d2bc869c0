// The back office's Cameras screen: every camera of the venue (or one area, or a chosen set) as
// refreshing pictures in a grid that fills the page; a tap on a tile's button opens it full screen.
import { useCallback, useEffect, useState } from 'react';

import { useT } from '../i18n/react';
import { useStaffState } from '../staff/state';
import { CameraView } from './CameraView';
import { cameraAreas, choiceOfTicked, chosenCameras, type WallChoice } from './rules';
import { loadWallChoice, readCameraSettings, saveWallChoice, type CameraEntry, type CameraSettings } from './settings';
import { CameraChooser, CameraGrid, useOnlineStates, type GridReport } from './stills';
import './cameras.css';

export function CamerasScreen() {
  const { t } = useT();
  const { permissions } = useStaffState();
  const [settings, setSettings] = useState<CameraSettings | null>(null);
  const [choice, setChoice] = useState<WallChoice>(loadWallChoice);
  const [choosing, setChoosing] = useState(false);
  const [open, setOpen] = useState<CameraEntry | null>(null);
  const [report, setReport] = useState<GridReport | null>(null);
  useEffect(() => {
    let live = true;
    void readCameraSettings().then((read) => live && setSettings(read));
    return () => {
      live = false;
    };
  }, []);
  const states = useOnlineStates(settings);
  const onLayout = useCallback((r: GridReport) => setReport(r), []);
  const choose = (next: WallChoice) => {
    setChoice(next);
    saveWallChoice(next);
  };
  const registry = settings?.registry ?? [];
  const shown = chosenCameras(registry, choice);
  const areas = cameraAreas(registry);
  const unfiled = registry.filter((c) => !(c.area?.trim() ?? '')).length;
  const permitted = permissions === null || permissions.includes('cameras.read');
  let body;
  if (!permitted) body = <p className="cameras-page__note">{t('corvanto.cameras.notPermitted')}</p>;
  else if (settings === null) body = null;
  else if (registry.length === 0) body = <p className="cameras-page__note">{t('corvanto.cameras.empty')}</p>;
  else if (shown.length === 0)
    body = (
      <div className="cameras-page__note">
        <p>{t('corvanto.cameras.selectionEmpty')}</p>
        <button type="button" className="till-button" onClick={() => choose({ kind: 'all' })}>
          {t('corvanto.cameras.showAll')}
        </button>
      </div>
    );
  else body = <CameraGrid cameras={shown} states={states} overlay={settings.overlay} showNames onFullScreen={setOpen} onLayout={onLayout} />;
  const pressed = (c: WallChoice) => JSON.stringify(c) === JSON.stringify(choice);
  return (
    <section className="cameras-page" aria-labelledby="cameras-title">
      <header className="cameras-page__header">
        <h1 id="cameras-title">{t('corvanto.cameras.title')}</h1>
        {permitted && shown.length > 0 && report ? (
          <span className="cameras-page__counts">{t('corvanto.cameras.header_counts', { count: shown.length, columns: report.columns, rows: report.rows, seconds: Math.round(report.refreshMs / 100) / 10 })}</span>
        ) : null}
        {permitted && (areas.length > 0 || choice.kind === 'custom') ? (
          <div className="cameras-page__choices" role="group">
            <button type="button" className="till-button till-button--outline" aria-pressed={pressed({ kind: 'all' })} onClick={() => choose({ kind: 'all' })}>
              {t('corvanto.cameras.allAreas')} ({registry.length})
            </button>
            {areas.map((area) => (
              <button key={area} type="button" className="till-button till-button--outline" aria-pressed={pressed({ kind: 'area', area })} onClick={() => choose({ kind: 'area', area })}>
                {area} ({registry.filter((c) => c.area?.trim() === area).length})
              </button>
            ))}
            {unfiled > 0 && areas.length > 0 ? (
              <button type="button" className="till-button till-button--outline" aria-pressed={pressed({ kind: 'area', area: '' })} onClick={() => choose({ kind: 'area', area: '' })}>
                {t('corvanto.cameras.unfiled')} ({unfiled})
              </button>
            ) : null}
            <button type="button" className="till-button till-button--outline" aria-pressed={choice.kind === 'custom'} onClick={() => setChoosing(true)}>
              {choice.kind === 'custom' ? `${t('corvanto.cameras.chosen')} (${shown.length})` : t('corvanto.cameras.choose')}
            </button>
          </div>
        ) : null}
      </header>
      <div className="cameras-page__body">{body}</div>
      {choosing ? (
        <CameraChooser
          registry={registry}
          initial={shown.map((c) => c.id)}
          onCancel={() => setChoosing(false)}
          onConfirm={(ids) => {
            setChoosing(false);
            choose(choiceOfTicked(registry, ids));
          }}
        />
      ) : null}
      {open && settings ? (
        <CameraView
          entry={open}
          provider={settings.providers.find((p) => p.id === open.providerId) ?? null}
          settings={settings}
          online={states.get(open.externalId) !== false}
          overlay={settings.overlay}
          preferLive={settings.preferLive}
          onClose={() => setOpen(null)}
        />
      ) : null}
    </section>
  );
}
