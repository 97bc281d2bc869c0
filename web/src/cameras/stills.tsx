// Cameras as refreshing pictures: the still poller (each ask goes to the back end, which on a
// replica asks the master), the tile, the grid that fills its box, the online states the master
// publishes, and the chooser of a screen's cameras.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import { listen } from '../events';
import { commands } from '../generated/bindings';
import { isObject } from '../platform/guards';
import { useT } from '../i18n/react';
import { STATES_KEY } from './publisher';
import { cameraAreas, gridAspect, gridLayout, resolutionChip, STALE_AFTER_MS, stillRefreshMs } from './rules';
import { decodeJson, type CameraEntry, type CameraSettings } from './settings';

const STILL_EVENT = 'corvanto://camera-still';

export type StillState = { picture: string | null; error: string | null; capturedAt: number | null; now: number; ageMs: number | null; stale: boolean; offline: boolean };

/** The newest still of a camera, asked at once and every `refreshMs`, never two asks at a time. */
export function useStill(cameraKey: string | null, refreshMs: number, offline: boolean): StillState & { refresh: () => void } {
  const { t } = useT();
  const [picture, setPicture] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [capturedAt, setCapturedAt] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const asking = useRef(false);
  // A still announced while an ask is out is asked for as soon as that ask ends.
  const again = useRef(false);
  const live = useRef(true);
  const ask = useCallback(() => {
    if (!cameraKey) return;
    if (asking.current) {
      again.current = true;
      return;
    }
    asking.current = true;
    again.current = false;
    commands
      .cameraFrame({ key: cameraKey })
      .then(
        (answer) => {
          if (!live.current) return;
          if (answer.status === 'error') return setError(t('corvanto.cameras.unreachable'));
          if (answer.data === null) return;
          setPicture(`data:${answer.data.contentType};base64,${answer.data.bodyBase64}`);
          setCapturedAt(Date.now() - answer.data.ageMs);
          setError(null);
        },
        (thrown: unknown) => live.current && setError(thrown instanceof Error && thrown.message ? thrown.message : t('corvanto.cameras.unreachable')),
      )
      .finally(() => {
        asking.current = false;
        if (again.current && live.current) ask();
      });
  }, [cameraKey, t]);
  useEffect(() => {
    live.current = true;
    if (offline || !cameraKey) return;
    ask();
    // The master announces each still it stores: the tile asks then, and the poll only covers a
    // notice lost on the way.
    const unlisten = listen(STILL_EVENT, (payload) => {
      if (isObject(payload) && payload.key === cameraKey) ask();
    });
    const poll = window.setInterval(ask, refreshMs);
    const clock = window.setInterval(() => setNow(Date.now()), 1000);
    return () => {
      unlisten();
      window.clearInterval(poll);
      window.clearInterval(clock);
    };
  }, [ask, refreshMs, offline, cameraKey]);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const ageMs = capturedAt === null ? null : Math.max(0, now - capturedAt);
  return { picture, error, capturedAt, now, ageMs, stale: ageMs !== null && ageMs > STALE_AFTER_MS, offline, refresh: ask };
}

export function CameraTile({ still, label, overlay, onAspect }: { still: StillState; label?: string; overlay: boolean; onAspect?: (aspect: number) => void }) {
  const { t } = useT();
  const [size, setSize] = useState<{ w: number; h: number } | null>(null);
  // The picture drawn so far stays under the next one until that has loaded. Each picture gets an
  // element of its own: a web view swapping the source of a shown image decodes it before it
  // draws, and the tile would repaint a frame or two later than a fresh element does.
  const [drawn, setDrawn] = useState<string | null>(null);
  const behind = still.picture && drawn && drawn !== still.picture ? drawn : null;
  let body;
  if (still.offline)
    body = (
      <div className="camera-tile__panel">
        <span aria-hidden="true">⊘</span>
        <strong>{t('corvanto.cameras.offline')}</strong>
        <span>{t('corvanto.cameras.offline_detail')}</span>
      </div>
    );
  else if (still.picture) {
    const picture = still.picture;
    const opacity = still.stale ? 0.4 : 1;
    body = (
      <>
        {behind ? <img key={behind} className="camera-tile__picture camera-tile__picture--behind" src={behind} alt="" aria-hidden="true" style={{ opacity }} /> : null}
        <img
          key={picture}
          className={`camera-tile__picture${behind ? ' camera-tile__picture--next' : ''}`}
          src={picture}
          alt={label ?? ''}
          style={{ opacity }}
          onLoad={(e) => {
            const { naturalWidth: w, naturalHeight: h } = e.currentTarget;
            setDrawn(picture);
            setSize((old) => (old && old.w === w && old.h === h ? old : { w, h }));
            if (w > 0 && h > 0) onAspect?.(w / h);
          }}
          onError={() => setDrawn(picture)}
        />
      </>
    );
  } else body = <div className="camera-tile__panel">{still.error ?? t('corvanto.cameras.waiting_first_picture')}</div>;
  return (
    <div className={`camera-tile${still.stale && !still.offline ? ' camera-tile--stale' : ''}`}>
      {body}
      {overlay && !still.offline && size ? <span className="camera-tile__chip">{resolutionChip(size.w, size.h)}</span> : null}
      {still.stale && !still.offline && still.picture ? (
        <div className="camera-tile__footer" role="status">
          {t('corvanto.cameras.stale_for', { seconds: Math.round((still.ageMs ?? 0) / 1000) })}
        </div>
      ) : null}
    </div>
  );
}

function GridCell({ camera, refreshMs, offline, overlay, showName, onFullScreen, onAspect }: { camera: CameraEntry; refreshMs: number; offline: boolean; overlay: boolean; showName: boolean; onFullScreen?: (camera: CameraEntry) => void; onAspect: (id: string, aspect: number) => void }) {
  const { t } = useT();
  const still = useStill(camera.id, refreshMs, offline);
  const name = camera.name || camera.externalId;
  return (
    <div className="camera-grid__cell">
      <CameraTile still={still} label={name} overlay={overlay} onAspect={(a) => onAspect(camera.id, a)} />
      {showName || onFullScreen ? (
        <div className="camera-grid__caption">
          {showName ? <span className="camera-grid__name">{name}</span> : null}
          {onFullScreen ? (
            <button type="button" className="till-button till-button--outline camera-grid__full" aria-label={t('corvanto.cameras.view_full_screen', { name })} onClick={() => onFullScreen(camera)}>
              ⛶
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

export type GridReport = { columns: number; rows: number; refreshMs: number };

/** Equal cells filling the box; names and full-screen buttons when asked. */
export function CameraGrid({ cameras, states, overlay, showNames, onFullScreen, onLayout }: { cameras: readonly CameraEntry[]; states: ReadonlyMap<string, boolean>; overlay: boolean; showNames: boolean; onFullScreen?: (camera: CameraEntry) => void; onLayout?: (report: GridReport) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const [measured, setMeasured] = useState({ width: 0, height: 0 });
  const [aspects, setAspects] = useState<Map<string, number>>(new Map());
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => setMeasured({ width: element.clientWidth, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const refreshMs = stillRefreshMs(cameras.length);
  const aspect = gridAspect(cameras.map((c) => aspects.get(c.id) ?? NaN));
  const layout = gridLayout(cameras.length, measured.width, measured.height, aspect);
  useEffect(() => onLayout?.({ columns: layout.columns, rows: layout.rows, refreshMs }), [layout.columns, layout.rows, refreshMs, onLayout]);
  const onAspect = useCallback((id: string, a: number) => setAspects((m) => (m.get(id) === a ? m : new Map(m).set(id, a))), []);
  // A name line under each tile, when drawn, takes its share of the cell's height.
  const captionPx = showNames || onFullScreen ? 52 : 0;
  const inner = gridLayout(cameras.length, measured.width, Math.max(0, measured.height - captionPx * layout.rows), aspect);
  return (
    <div ref={box} className="camera-grid" data-columns={layout.columns} data-rows={layout.rows}>
      <div className="camera-grid__cells" style={{ gridTemplateColumns: `repeat(${layout.columns}, ${inner.tileWidth}px)` }}>
        {cameras.map((camera) => (
          <div key={camera.id} style={{ width: inner.tileWidth }}>
            <GridCell camera={camera} refreshMs={refreshMs} offline={states.get(camera.externalId) === false} overlay={overlay} showName={showNames} onFullScreen={onFullScreen} onAspect={onAspect} />
          </div>
        ))}
      </div>
    </div>
  );
}

/** The online states the master publishes, read at once and every 30 s while cameras are on. */
export function useOnlineStates(settings: CameraSettings | null): ReadonlyMap<string, boolean> {
  const [states, setStates] = useState<Map<string, boolean>>(new Map());
  const on = settings !== null && settings.enabled && settings.providers.length > 0;
  useEffect(() => {
    if (!on) return;
    let live = true;
    const read = () =>
      commands.cameraFrame({ key: STATES_KEY }).then(
        (answer) => {
          if (!live || answer.status !== 'ok' || answer.data === null) return;
          const doc = decodeJson(answer.data.bodyBase64);
          if (typeof doc !== 'object' || doc === null || Array.isArray(doc)) return;
          setStates((old) => {
            const next = new Map(old);
            for (const [id, online] of Object.entries(doc)) if (typeof online === 'boolean') next.set(id, online);
            return next;
          });
        },
        () => undefined,
      );
    void read();
    const timer = window.setInterval(() => void read(), 30_000);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [on]);
  return states;
}

/** The chooser: cameras grouped by area, then the unfiled; confirms the ticked ids in registry order. */
export function CameraChooser({ registry, initial, onConfirm, onCancel }: { registry: readonly CameraEntry[]; initial: readonly string[]; onConfirm: (ids: string[]) => void; onCancel: () => void }) {
  const { t } = useT();
  const [ticked, setTicked] = useState<Set<string>>(new Set(initial));
  const groups = [...cameraAreas(registry).map((area) => ({ area, cameras: registry.filter((c) => (c.area?.trim() ?? '') === area) })), { area: '', cameras: registry.filter((c) => !(c.area?.trim() ?? '')) }].filter((g) => g.cameras.length > 0);
  return (
    <div className="camera-chooser__backdrop">
      <div role="dialog" aria-modal="true" aria-label={t('corvanto.cameras.choose')} className="camera-chooser">
        <h2>{t('corvanto.cameras.choose')}</h2>
        <div className="camera-chooser__groups">
          {groups.map((g) => (
            <fieldset key={g.area || '\u0000'}>
              <legend>{g.area || t('corvanto.cameras.unfiled')}</legend>
              {g.cameras.map((c) => (
                <label key={c.id} className="camera-chooser__row">
                  <input
                    type="checkbox"
                    checked={ticked.has(c.id)}
                    onChange={(e) =>
                      setTicked((s) => {
                        const next = new Set(s);
                        if (e.target.checked) next.add(c.id);
                        else next.delete(c.id);
                        return next;
                      })
                    }
                  />
                  {c.name || c.externalId}
                </label>
              ))}
            </fieldset>
          ))}
        </div>
        <div className="camera-chooser__actions">
          <button type="button" className="till-button till-button--outline" onClick={onCancel}>
            {t('corvanto.cameras.cancel')}
          </button>
          <button type="button" className="till-button" disabled={ticked.size === 0} onClick={() => onConfirm(registry.filter((c) => ticked.has(c.id)).map((c) => c.id))}>
            {t('corvanto.cameras.showChosen', { count: ticked.size })}
          </button>
        </div>
      </div>
    </div>
  );
}
