// The wrapper every kiosk screen wears its look through, the screensaver, the display-scale box
// and the frame of the welcome, closed, counter and refused screens.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';

import type { KioskScreensaverSettings } from '../generated/records';
import { useT } from '../i18n/react';
import { builtInKioskSkin, screensaverSlides, skinCssVariables, skinFontFaces, skinThemeFor, slotUrls, type KioskSkinLook, type Slide } from './look';

export type KioskPhase = 'idle' | 'order-type' | 'catalog' | 'placed' | 'closed' | 'counter' | 'refused';

function useRootDark(): boolean {
  const [dark, setDark] = useState(() => document.documentElement.classList.contains('dark'));
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(document.documentElement.classList.contains('dark')));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    return () => observer.disconnect();
  }, []);
  return dark;
}

function useReducedMotion(): boolean {
  const query = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  const [reduced, setReduced] = useState(query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const follow = () => setReduced(query.matches);
    query.addEventListener?.('change', follow);
    return () => query.removeEventListener?.('change', follow);
  }, [query]);
  return reduced;
}

/** Sets custom properties on the element (React's style takes none), kept in step with `values`. */
function useCustomProperties(values: Record<string, string>) {
  const element = useRef<HTMLDivElement | null>(null);
  const text = JSON.stringify(values);
  useLayoutEffect(() => {
    const node = element.current;
    if (!node) return;
    const set: Record<string, string> = JSON.parse(text);
    for (const [name, value] of Object.entries(set)) node.style.setProperty(name, value);
    return () => {
      for (const name of Object.keys(set)) node.style.removeProperty(name);
    };
  }, [text]);
  return element;
}

export type LookParts = { slots: ReturnType<typeof slotUrls>; slides: Slide[]; overlay: 'full' | 'minimal' };

export function KioskSkinScreen({ look, phase, theme, className = '', children }: { look: KioskSkinLook; phase: KioskPhase; theme?: 'light' | 'dark'; className?: string; children: (parts: LookParts) => ReactNode }) {
  const rootDark = useRootDark();
  const dark = theme ? theme === 'dark' : rootDark;
  const worn = skinThemeFor(look.skin, dark);
  const fonts = skinFontFaces(look);
  const style: Record<string, string> = { ...skinCssVariables(look.skin, builtInKioskSkin, worn === 'dark'), '--font-sans': fonts.body };
  if (fonts.display) style['--kiosk-font-display'] = fonts.display;
  const element = useCustomProperties(style);
  return (
    <div
      ref={element}
      className={`kiosk-screen${worn === 'dark' ? ' dark' : ''}${className ? ` ${className}` : ''}`}
      data-kiosk="screen"
      data-phase={phase}
      data-theme={worn}
      data-skin={look.skin.id}
    >
      {fonts.css ? <style>{fonts.css}</style> : null}
      {look.css ? <style data-kiosk-skin-css="">{look.css}</style> : null}
      {children({ slots: slotUrls(look), slides: screensaverSlides(look), overlay: look.skin.screensaver?.overlay ?? 'full' })}
    </div>
  );
}

const canPlay = (type: string) => typeof document !== 'undefined' && document.createElement('video').canPlayType?.(type) !== '';

export function KioskScreensaver({ slides, still, washed, imageSeconds }: { slides: readonly Slide[]; still: boolean; washed: boolean; imageSeconds: number | null }) {
  const reduced = useReducedMotion();
  const motionless = still || reduced;
  const [failed, setFailed] = useState<ReadonlySet<number>>(new Set());
  const [counter, setCounter] = useState(0);
  const warned = useRef(new Set<number>());
  const playable = slides
    .map((slide, index) => ({ slide, index }))
    .filter(({ slide, index }) => {
      if (failed.has(index)) return false;
      if (slide.kind === 'image') return true;
      if (motionless) return false;
      if (slide.sources.some((s) => canPlay(s.type))) return true;
      if (!warned.current.has(index)) {
        warned.current.add(index);
        console.warn(`kiosk screensaver: this device plays none of ${slide.sources.map((s) => s.type).join(', ')}`);
      }
      return false;
    });
  const onShow = playable.length ? (motionless ? 0 : counter % playable.length) : 0;
  const shown = playable[onShow];
  useEffect(() => {
    if (!shown || motionless || playable.length < 2 || shown.slide.kind !== 'image') return;
    const timer = setTimeout(() => setCounter((n) => n + 1), (imageSeconds ?? shown.slide.seconds) * 1000);
    return () => clearTimeout(timer);
  }, [shown, motionless, playable.length, imageSeconds]);
  if (!shown) return null;
  const skip = (index: number, kind: 'image' | 'video', detail = '') => {
    console.warn(`kiosk screensaver: skipped a ${kind} it could not show${detail}`);
    setFailed((prev) => new Set([...prev, index]));
  };
  return (
    <div className={`kiosk-saver${washed ? ' kiosk-saver--washed' : ''}`} data-kiosk="screensaver" aria-hidden="true">
      {playable.map(({ slide, index }, i) =>
        slide.kind === 'image' ? (
          <img
            key={index}
            src={slide.url}
            alt=""
            className={`kiosk-saver__picture${i === onShow ? ' kiosk-saver__picture--shown' : ''}${i === onShow && !motionless && slide.motion !== 'none' ? ` kiosk-saver-${slide.motion}` : ''}`}
            style={{ animationDuration: `${(imageSeconds ?? slide.seconds) + 1.2}s` }}
            onError={() => skip(index, 'image')}
          />
        ) : i === onShow ? (
          <video
            key={index}
            className="kiosk-saver__film"
            muted
            autoPlay
            playsInline
            disablePictureInPicture
            loop={playable.length === 1}
            onEnded={() => setCounter((n) => n + 1)}
            onError={(e) => {
              const error = e.currentTarget.error;
              skip(index, 'video', error ? ` (media error ${error.code}: ${error.message})` : '');
            }}
          >
            {slide.sources.filter((s) => canPlay(s.type)).slice(0, 1).map((s) => <source key={s.url} src={s.url} type={s.type} />)}
          </video>
        ) : null,
      )}
    </div>
  );
}

export const SCALES = [50, 67, 75, 90, 100, 110, 125, 150];

/** The display scale in percent for this device: its own entry, else the venue's, else 100. */
export function kioskScale(scale: { percent: number; devices: Record<string, number> } | null | undefined, deviceId: string | null): number {
  const wanted = (deviceId ? scale?.devices[deviceId] : undefined) ?? scale?.percent ?? 100;
  return SCALES.includes(wanted) ? wanted : 100;
}

/** Lays the screen out larger (or smaller) and scales it back, keeping touch targets 44 and text 14 device pixels. */
export function KioskScaleBox({ percent, children }: { percent: number; children: ReactNode }) {
  const outer = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState<{ w: number; h: number } | null>(null);
  useLayoutEffect(() => {
    const node = outer.current;
    if (!node) return;
    const measure = () => setSize({ w: node.clientWidth, h: node.clientHeight });
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(node);
    return () => observer?.disconnect();
  }, []);
  const factor = percent / 100;
  const minimums = useCustomProperties({ '--kiosk-target-min': `${44 / factor}px`, '--kiosk-text-min': `${14 / factor}px` });
  const style: CSSProperties = size ? { width: `${size.w / factor}px`, height: `${size.h / factor}px` } : {};
  if (percent !== 100) style.transform = `scale(${factor})`;
  return (
    <div className="kiosk-scale" ref={outer}>
      <div className="kiosk-viewport" ref={minimums} style={style} data-kiosk-scale-down={percent < 100 ? '' : undefined}>
        {children}
      </div>
    </div>
  );
}

export type FrameProps = {
  line: string;
  parts: LookParts;
  saver: KioskScreensaverSettings | null;
  request: 'play' | 'still';
  venueName?: string;
  signature?: boolean;
  background?: string | null;
  children?: ReactNode;
};

/** The frame of the welcome, closed, counter and refused screens. */
export function KioskFrame({ line, parts, saver, request, venueName, signature, background, children }: FrameProps) {
  const { t } = useT();
  const mode = saver?.mode === 'off' ? null : request === 'still' || saver?.mode === 'still' ? 'still' : request;
  const overlay = saver?.overlay === 'full' || saver?.overlay === 'minimal' ? saver.overlay : parts.overlay;
  const playing = mode !== null && parts.slides.length > 0;
  const minimal = overlay === 'minimal' && mode === 'play' && playing;
  const picture = parts.slots.idleBackground ?? background ?? null;
  const mark = parts.slots.mark ? <img className="kiosk-frame__mark" data-kiosk="idle-mark" src={parts.slots.mark} alt="" /> : venueName && venueName !== line ? <p className="kiosk-frame__name" data-kiosk="idle-mark">{venueName}</p> : null;
  return (
    <div className="kiosk-frame" data-kiosk="idle">
      {playing ? (
        <KioskScreensaver slides={parts.slides} still={mode === 'still'} washed={!minimal} imageSeconds={saver?.imageSeconds ?? null} />
      ) : picture ? (
        <div className="kiosk-frame__background" style={{ backgroundImage: `url("${picture}")` }} aria-hidden="true" />
      ) : null}
      <div className="kiosk-frame__content">
        {minimal ? null : mark}
        {minimal ? null : <h1 className="kiosk-frame__line" data-kiosk="idle-line">{line}</h1>}
        {children}
        {!minimal && signature ? <p className="kiosk-frame__signature">{t('corvanto.kiosk.powered_by', { name: 'Corvanto POS' })}</p> : null}
      </div>
    </div>
  );
}
