// The kiosk preview window: the welcome screen, screensaver and ordering panel with the saved
// settings and catalog, on a full-HD kiosk canvas, following every save. It never sends an order:
// Confirm shows a done screen in the staff's language.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';

import { invoke } from '../ipc';
import { fixedT, i18next } from '../i18n/i18n';
import { languages as interfaceLanguages } from '../i18n/languages';
import { LanguageScope, useT } from '../i18n/react';
import { logger } from '../logger';
import { isMeasured } from '../order/catalog/catalog';
import { onEvent } from '../platform/client';
import { firstLanguage, loadKioskData, offeredLanguages, type KioskData } from './data';
import { KioskLanguagePicker, KioskOrdering, type KioskOrderType } from './KioskOrdering';
import { KioskFrame, KioskScaleBox, KioskSkinScreen, kioskScale, type KioskPhase, type LookParts } from './KioskSkinScreen';
import { interfaceLanguageOf } from './languages';
import { builtInLook, type KioskSkinLook } from './look';
import { resolveKioskSkinLook } from './skins/installed';
import { weekdayOf } from './skins/schedule';
import { kioskText, lookupOf, prunedBasket, type BasketLine } from './menu';
import { followPreviewQuery, kioskPreviewCanvas, readKioskPreviewQuery } from './preview';
import './kiosk.css';

type PreviewState = { phase: 'idle' | 'ordering' | 'previewed'; tag: string | null; orderType: KioskOrderType | null; cart: readonly BasketLine[] };
const START: PreviewState = { phase: 'idle', tag: null, orderType: null, cart: [] };

function useWindowSize() {
  const [size, setSize] = useState({ w: window.innerWidth, h: window.innerHeight });
  useEffect(() => {
    const follow = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, []);
  return size;
}

export function KioskPreview() {
  const query = useMemo(() => readKioskPreviewQuery(window.location.search), []);
  const staffLanguage = useRef(query.lng ?? i18next.language);
  const [data, setData] = useState<KioskData | null>(null);
  const [look, setLook] = useState<KioskSkinLook>(builtInLook);
  const [state, setState] = useState<PreviewState>(START);
  const size = useWindowSize();
  const keys = useRef(0);

  useEffect(() => {
    const read = () => {
      void resolveKioskSkinLook(previewLookOptions(readKioskPreviewQuery(window.location.search))).then(setLook);
      void loadKioskData().then((next) => {
        setData(next);
        if (next.catalog) {
          const lookup = lookupOf(next.catalog);
          setState((s) => ({ ...s, cart: prunedBasket(s.cart, lookup) }));
        }
      });
    };
    read();
    let stop = () => {};
    try {
      stop = onEvent(['config.updated', 'catalog.updated'], read, read);
    } catch {
      void logger.warn('kiosk preview: it cannot hear a save, so it will not follow one');
    }
    const stopQuery = followPreviewQuery();
    return () => {
      stop();
      stopQuery();
    };
  }, []);

  const canvas = kioskPreviewCanvas(size.w, size.h);
  const percent = kioskScale(data?.settings?.displayScale, query.device);
  const { t: staffT } = useStaffT(staffLanguage.current);
  const title = [
    staffT('corvanto.kiosk_preview.title'),
    `${canvas.width} × ${canvas.height}`,
    `${percent}%`,
    ...(query.try ? [staffT('corvanto.kiosk_preview.trying', { name: look.skin.name, version: look.skin.version ?? '' }).trim()] : query.at ? [staffT('corvanto.kiosk_preview.as_on', { moment: query.at.replace('T', ' ') })] : []),
  ].join(' · ');
  useEffect(() => {
    document.title = title;
    invoke('plugin:window|set_title', { title }).catch(() => void logger.warn('kiosk preview: the title could not be set'));
  }, [title]);

  const settings = data?.settings ?? null;
  const offered = data ? offeredLanguages(data) : [];
  const base = offered[0] ?? 'en';
  const tag = state.tag ?? base;
  const orderTypes = (settings?.orderTypes ?? []).filter((x): x is KioskOrderType => x === 'dine_in' || x === 'take_away');
  const orderType = orderTypes.length > 1 ? state.orderType : (orderTypes[0] ?? null);
  const guestUi = state.tag ? interfaceLanguageOf(state.tag, interfaceLanguages.map((l) => l.code)) : null;
  const catalog = useMemo(() => (data?.catalog ?? []).map((b) => ({ ...b, sections: b.sections.map(function strip(s): typeof s { return { ...s, items: s.items.filter((i) => !isMeasured(i)), sections: s.sections.map(strip) }; }) })), [data]);

  let phase: KioskPhase = 'idle';
  let content: (parts: LookParts) => ReactNode = () => null;
  const frame = (line: string, children: ReactNode) => (parts: LookParts) => (
    <KioskFrame line={line} parts={parts} saver={settings?.screensaver ?? null} request="play">{children}</KioskFrame>
  );
  if (!data) phase = 'idle';
  else if (!data.catalog || orderTypes.length === 0) {
    phase = 'counter';
    content = frame(staffT('corvanto.kiosk.order_at_counter'), <p className="kiosk-note">{staffT('corvanto.kiosk_preview.nothing_to_sell')}</p>);
  } else if (state.phase === 'previewed') {
    phase = 'placed';
    content = () => (
      <div className="kiosk-number">
        <p className="kiosk-number__title">{staffT('corvanto.kiosk_preview.nothing_ordered')}</p>
        <p>{staffT('corvanto.kiosk_preview.would_see')}</p>
        <button type="button" className="kiosk-button kiosk-button--primary" onClick={() => setState(START)}>{staffT('corvanto.kiosk.start_over')}</button>
      </div>
    );
  } else if (state.phase === 'idle') {
    phase = 'idle';
    content = (parts) => (
      <GuestText>
        {(t) =>
          frame(
            kioskText(Object.fromEntries(Object.entries(settings?.attractText ?? {}).filter(([, v]) => v.trim())), firstLanguage(data), base).trim() || t('corvanto.kiosk.order_here'),
            offered.length > 1 ? (
              <>
                <h2>{t('corvanto.kiosk.choose_language')}</h2>
                <KioskLanguagePicker languages={offered} current={null} onPick={(picked) => setState({ ...START, phase: 'ordering', tag: picked })} />
              </>
            ) : (
              <button type="button" className="kiosk-button kiosk-button--primary kiosk-button--large" onClick={() => setState({ ...START, phase: 'ordering' })}>{t('corvanto.kiosk.start_your_order')}</button>
            ),
          )(parts)
        }
      </GuestText>
    );
  } else {
    phase = orderTypes.length > 1 && !orderType ? 'order-type' : 'catalog';
    content = (parts) => (
      <KioskOrdering
        catalog={catalog}
        tag={tag}
        base={base}
        languages={offered}
        orderTypes={orderTypes}
        orderType={orderType}
        cart={state.cart}
        charges={data.charges}
        packagingOn={data.packagingOn}
        menu={{ hidden: settings!.hidden, featured: settings!.featured, suggestions: settings!.suggestions, collections: settings!.collections, collectionsOnly: settings!.collectionsOnly }}
        tileSize={settings?.tileSize === 'compact' ? 'compact' : 'large'}
        imageFor={() => null}
        placing={false}
        clock={{ weekday: (new Date().getDay() + 6) % 7, minute: new Date().getHours() * 60 + new Date().getMinutes() }}
        orderingBackground={parts.slots.orderingBackground}
        categoryFallback={parts.slots.categoryFallback}
        onLanguage={(picked) => setState((s) => ({ ...s, tag: picked }))}
        onOrderType={(type) => setState((s) => ({ ...s, orderType: type }))}
        onCart={(cart) => setState((s) => ({ ...s, cart }))}
        onConfirm={() => setState((s) => (s.phase === 'ordering' && s.cart.length > 0 && orderType ? { ...s, phase: 'previewed', cart: [] } : s))}
        onStartOver={() => setState(START)}
        newKey={() => `preview-${++keys.current}`}
      />
    );
  }

  const box: CSSProperties = { position: 'absolute', left: canvas.left, top: canvas.top, width: canvas.width, height: canvas.height, transform: `scale(${canvas.scale})`, transformOrigin: '0 0' };
  const screen = (
    <div className="kiosk-preview" style={box} data-canvas={`${canvas.width}x${canvas.height}`}>
      <KioskSkinScreen look={look} phase={phase}>
        {(parts) => <KioskScaleBox percent={percent}>{content(parts)}</KioskScaleBox>}
      </KioskSkinScreen>
    </div>
  );
  return <div className="kiosk-root">{guestUi ? <LanguageScope language={guestUi}>{screen}</LanguageScope> : <LanguageScope language={staffLanguage.current}>{screen}</LanguageScope>}</div>;
}

function useStaffT(language: string) {
  return useMemo(() => {
    const fixed = fixedT(language);
    return { t: (key: string, values?: Record<string, unknown>) => String(fixed(key, values)) };
  }, [language]);
}

function GuestText({ children }: { children: (t: (key: string, values?: Record<string, unknown>) => string) => ReactNode }) {
  const { t } = useT();
  return <>{children(t)}</>;
}

/** The skin the preview was asked to try ("default" for the built-in one) and the moment to try it at. */
function previewLookOptions(query: { try: string | null; at: string | null }): Parameters<typeof resolveKioskSkinLook>[0] {
  const options: Parameters<typeof resolveKioskSkinLook>[0] = {};
  if (query.try !== null) options.tryHash = query.try === 'default' ? null : query.try;
  if (query.at !== null) {
    const businessDate = query.at.slice(0, 10);
    options.at = { businessDate, weekday: weekdayOf(businessDate), minute: Number(query.at.slice(11, 13)) * 60 + Number(query.at.slice(14, 16)) };
  }
  return options;
}
