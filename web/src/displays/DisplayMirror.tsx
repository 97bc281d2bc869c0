// The till header's sign that a customer display shows this order, and its mirror: the guest's
// view drawn at the display's own size, whose scrolling scrolls the guest's screen.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../generated/bindings';
import type { DisplayShowing, OrderView } from '../generated/records';
import { LanguageScope, useT } from '../i18n/react';
import { OrderDisplayBody } from '../guest-screens/OrderDisplayBody';
import { useDisplaySettings } from './settings';
import { readOrder, useOrderEvents, useVenueFace } from './venue';
import './displays.css';

export const SHOWING_POLL_MS = 5_000;
export const SCROLL_REPORT_MS = 100;

type Viewport = Pick<DisplayShowing, 'viewportW' | 'viewportH'>;

/** The display's size (1280 × 800 when it reported none) and the scale that fits it into the dialog. */
export function mirrorGeometry(showing: Viewport, innerHeight: number) {
  const [w, h] = [showing.viewportW ?? 0, showing.viewportH ?? 0];
  const known = w > 0 && h > 0;
  const width = known ? w : 1280;
  const height = known ? h : 800;
  const scale = Math.min(600 / width, Math.round(0.65 * innerHeight) / height);
  return { width, height, scale, boxWidth: Math.round(width * scale), boxHeight: Math.round(height * scale) };
}

/** The list's scroll position as a fraction of what it can scroll; 0 when it cannot. */
export function scrollFraction(list: { scrollTop: number; scrollHeight: number; clientHeight: number }): number {
  const room = list.scrollHeight - list.clientHeight;
  return room > 0 ? list.scrollTop / room : 0;
}

export function DisplayMirrorDialog({ orderId, showing, onClose }: { orderId: string; showing: Viewport; onClose: () => void }) {
  const { t } = useT();
  const { config } = useDisplaySettings();
  const face = useVenueFace();
  const [order, setOrder] = useState<OrderView | null>(null);
  const pending = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const fetch = useCallback((id: string) => {
    void readOrder(id, 'display mirror').then((read) => {
      if (read !== undefined) setOrder(read);
    });
  }, []);
  useOrderEvents(orderId, fetch, true);
  useEffect(() => () => clearTimeout(pending.current), []);

  // One report 100 ms after the first scroll, with the position then; scrolls between add nothing.
  const onListScroll = useCallback((list: HTMLUListElement) => {
    if (pending.current !== undefined) return;
    pending.current = setTimeout(() => {
      pending.current = undefined;
      void commands.setDisplayScroll({ top: scrollFraction(list) }).catch(() => undefined);
    }, SCROLL_REPORT_MS);
  }, []);

  const { width, height, scale, boxWidth, boxHeight } = mirrorGeometry(showing, window.innerHeight);
  const display = config?.orderDisplay;
  const body =
    display && order ? (
      <OrderDisplayBody order={order} venueName={face.venueName} config={display} signature={face.signature} onListScroll={onListScroll} />
    ) : null;
  return (
    <div className="display-mirror__backdrop">
      <div className="display-mirror" role="dialog" aria-modal="true" aria-labelledby="display-mirror-title">
        <div className="display-mirror__head">
          <h2 id="display-mirror-title">{t('corvanto.shell.display_window')}</h2>
          <button type="button" className="display-mirror__close" onClick={onClose}>
            {t('common.close')}
          </button>
        </div>
        <div className="display-mirror__box" style={{ width: boxWidth, height: boxHeight }}>
          <div className="display-mirror__screen" style={{ width, height, transform: `scale(${scale})` }}>
            {body && display?.locale ? <LanguageScope language={display.locale}>{body}</LanguageScope> : body}
          </div>
        </div>
      </div>
    </div>
  );
}

/** "CD" while a customer display reports this order; a tap opens the mirror. */
export function DisplayMirrorBadge({ orderId }: { orderId: string | null }) {
  const { t } = useT();
  const [showing, setShowing] = useState<DisplayShowing | null>(null);
  const [open, setOpen] = useState(false);

  useEffect(() => {
    setShowing(null);
    if (orderId === null) return;
    let live = true;
    const poll = () =>
      commands.listDisplayShowing().then(
        (list) => live && Array.isArray(list) && setShowing(list.find((s) => s.orderId === orderId) ?? null),
        // A failed poll changes nothing.
        () => undefined,
      );
    void poll();
    const timer = setInterval(() => void poll(), SHOWING_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [orderId]);

  if (orderId === null || showing === null) return null;
  const title = t('corvanto.display.on_customer_display');
  return (
    <>
      <button type="button" className="display-mirror-badge" title={title} aria-label={title} onClick={() => setOpen(true)}>
        CD
      </button>
      {open ? <DisplayMirrorDialog orderId={orderId} showing={showing} onClose={() => setOpen(false)} /> : null}
    </>
  );
}
