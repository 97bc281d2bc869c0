// The toasts of platform/toasts.ts, drawn over the screen.
import { useLayoutEffect, useRef, useSyncExternalStore } from 'react';

import { useT } from '../i18n/react';
import { dismissToast, shownToasts, subscribeToasts } from '../platform/toasts';
import { type Box, placeNotices } from './toast-place';
import './till.css';

// What a finger or a typing hand is on: a notice never lies over one of these if it can help it.
const CONTROLS = 'button, a[href], input:not([type="hidden"]), select, textarea, summary, [contenteditable="true"], '
  + '[role="button"], [role="link"], [role="checkbox"], [role="switch"], [role="radio"], [role="tab"], [role="option"], [role="menuitem"], [role="slider"]';

/** The controls shown, split into those a notice must leave clear and those it may lie over when
    nothing else is free (in chrome marked `data-notices-may-cover`, such as the rail). */
function shownControls(own: Element, fresh: Iterable<Element>): { page: Box[]; chrome: Box[] } {
  const page: Box[] = [];
  const chrome: Box[] = [];
  const focused = document.activeElement;
  const found = [...document.querySelectorAll(CONTROLS)];
  if (focused && focused !== document.body && !found.includes(focused)) found.push(focused);
  for (const el of fresh) if (el.isConnected && !found.includes(el)) found.push(el);
  for (const el of found) {
    if (own.contains(el) || el.closest('[inert], [aria-hidden="true"]')) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0 || r.bottom <= 0 || r.right <= 0 || r.top >= innerHeight || r.left >= innerWidth) continue;
    if (getComputedStyle(el).visibility === 'hidden') continue;
    (el.closest('[data-notices-may-cover]') ? chrome : page).push({ left: r.left, top: r.top, width: r.width, height: r.height });
  }
  return { page, chrome };
}

/** Keeps the corner's notices off every control while any is shown: each placed before it is painted,
    and again when the page scrolls, resizes or lists something new under them. What the page
    adds while they are shown (the backup just taken, the row just saved) is kept clear too: it is
    what the notice is about. */
function useClearSpot(shown: number) {
  const ref = useRef<HTMLDivElement>(null);
  const fresh = useRef(new Set<Element>());
  useLayoutEffect(() => {
    const stack = ref.current;
    if (!stack || shown === 0) {
      fresh.current.clear();
      return;
    }
    const place = () => {
      const rtl = getComputedStyle(stack).direction === 'rtl';
      const view = { width: innerWidth, height: innerHeight };
      const { page, chrome } = shownControls(stack, fresh.current);
      const taken = [...page];
      // Each notice finds its own spot, the newest nearest the corner; one placed is kept clear
      // by the next, so they never lie over each other either.
      for (const notice of [...stack.children].reverse()) {
        if (!(notice instanceof HTMLElement)) continue;
        const { width, height } = notice.getBoundingClientRect();
        let spot = placeNotices({ width, height }, view, [...taken, ...chrome], rtl);
        if (!spot.clear) {
          // Nowhere clear of everything: over the chrome, letting its taps through, before the page.
          const overChrome = placeNotices({ width, height }, view, taken, rtl);
          spot = overChrome.clear ? { ...overChrome, clear: false } : spot;
        }
        // physical: the spot is measured in the window's own coordinates, whatever the direction.
        notice.style.left = `${spot.left}px`;
        notice.style.top = `${spot.top}px`;
        notice.classList.toggle('till-toast--over', !spot.clear);
        taken.push({ left: spot.left, top: spot.top, width, height });
      }
    };
    place();
    let frame = 0;
    const later = () => {
      if (frame === 0) frame = requestAnimationFrame(() => { frame = 0; place(); });
    };
    // Only the page's own changes: the notices' own moves are style changes, which it does not watch.
    const watch = new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          // A redrawn page is not news; a block of its size would leave the notice nowhere to go.
          if (!(node instanceof Element) || stack.contains(node)) continue;
          const r = node.getBoundingClientRect();
          if (r.width * r.height < (innerWidth * innerHeight) / 4) fresh.current.add(node);
        }
      }
      later();
    });
    watch.observe(document.body, { childList: true, subtree: true, characterData: true });
    addEventListener('scroll', later, { capture: true, passive: true });
    addEventListener('resize', later);
    addEventListener('focusin', later);
    return () => {
      cancelAnimationFrame(frame);
      watch.disconnect();
      removeEventListener('scroll', later, { capture: true });
      removeEventListener('resize', later);
      removeEventListener('focusin', later);
    };
  }, [shown]);
  return ref;
}

/** Mounted once per window; `top` keeps them clear of buttons along the foot (the kitchen's bumps). */
export function Toasts({ placement = 'corner' }: { placement?: 'corner' | 'top' }) {
  const { t } = useT();
  const shown = useSyncExternalStore(subscribeToasts, shownToasts);
  const corner = useClearSpot(placement === 'corner' ? shown.length : 0);
  return (
    <div ref={placement === 'corner' ? corner : undefined} className={`till-toasts till-toasts--${placement}`}>
      {shown.map((toast) => (
        <div key={toast.id} className={`till-toast till-toast--${toast.tone}`} role={toast.tone === 'error' ? 'alert' : 'status'}>
          <p className="till-toast__title">{toast.title}</p>
          {toast.detail ? <p className="till-toast__detail">{toast.detail}</p> : null}
          {toast.action || toast.tone === 'error' ? (
            <p className="till-toast__actions">
              {toast.action ? (
                <button
                  type="button"
                  className="till-button till-button--primary"
                  onClick={() => {
                    dismissToast(toast.id);
                    toast.action?.run();
                  }}
                >
                  {toast.action.label}
                </button>
              ) : null}
              {toast.tone === 'error' ? (
                <button type="button" className="till-button till-button--outline" onClick={() => dismissToast(toast.id)}>
                  {t('common.dismiss')}
                </button>
              ) : null}
            </p>
          ) : null}
        </div>
      ))}
    </div>
  );
}
