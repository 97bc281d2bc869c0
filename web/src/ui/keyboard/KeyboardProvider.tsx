// The on-screen keyboard of a touch screen without a real keyboard: the program's keyboard opens
// when a text entry takes the focus and closes once the focus has left every text entry; the web
// view's own keyboard hints are kept out of the way. Mounted once at the root of every window, it
// serves every field of the page through the document's focus events.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { listen } from '../../events';
import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import { hideInputModes, isTextEntry } from './entry';
import './keyboard.css';

export type VirtualKeyboard = { needsVirtualKeyboard: boolean; toggleKeyboard: () => void };

const Context = createContext<VirtualKeyboard>({ needsVirtualKeyboard: false, toggleKeyboard: () => undefined });

export const useVirtualKeyboard = (): VirtualKeyboard => useContext(Context);

/** How long the focus may be away from every text entry before the keyboard closes. */
export const CLOSE_AFTER_MS = 300;
/** A focus held this long opens the keyboard: a dialog that moves the focus off its field at once opens none. */
const OPEN_AFTER_MS = 50;

/** The share of the screen's height the program's keyboard takes at the screen's foot, as the shell places it. */
export const KEYBOARD_SHARE = 0.3;

/** Whether the field lies outside the window or in the band the keyboard covers. */
export function hiddenByKeyboard(field: Element): boolean {
  const box = field.getBoundingClientRect();
  const screenHeight = window.screen?.height || window.innerHeight;
  const keyboardTop = Math.min(window.innerHeight, screenHeight * (1 - KEYBOARD_SHARE) - (window.screenY || 0));
  return box.top < 0 || box.bottom > keyboardTop;
}

function toggleProgram(): void {
  commands.toggleVirtualKeyboard().catch(() => undefined);
}

/** Whether a physical keyboard is missing: asked once, then followed. */
function useNeedsKeyboard(): boolean {
  const [needs, setNeeds] = useState(false);
  useEffect(() => {
    let live = true;
    commands.checkPhysicalKeyboard().then((has) => live && setNeeds(has === false), () => undefined);
    const stop = listen('keyboard-state-changed', (has) => typeof has === 'boolean' && setNeeds(!has));
    return () => {
      live = false;
      stop();
    };
  }, []);
  return needs;
}

type Menu = { x: number; y: number } | null;

export function KeyboardProvider({ children }: { children: ReactNode }) {
  const { t } = useT();
  const needs = useNeedsKeyboard();
  // Whether this page opened the keyboard program and has not closed it since.
  const opened = useRef(false);
  const [menu, setMenu] = useState<Menu>(null);

  const toggleKeyboard = useCallback(() => {
    opened.current = !opened.current;
    toggleProgram();
  }, []);

  // Focus opens the keyboard while it is closed; moving between fields keeps it open.
  useEffect(() => {
    if (!needs) return;
    let closing: ReturnType<typeof setTimeout> | undefined;
    let opening: ReturnType<typeof setTimeout> | undefined;
    let centring: ReturnType<typeof setTimeout> | undefined;
    const onFocusIn = (event: FocusEvent) => {
      const field = event.target;
      if (!(field instanceof Element) || !isTextEntry(field)) return;
      clearTimeout(closing);
      clearTimeout(opening);
      clearTimeout(centring);
      opening = setTimeout(() => {
        if (document.activeElement !== field) return;
        if (!opened.current) {
          opened.current = true;
          toggleProgram();
        }
        // Only a field still being typed into, and only one the keyboard hides, is brought above
        // it: a field in view stays where the finger found it, and once the finger has moved on to
        // a button, scrolling would pull that button away under it.
        centring = setTimeout(() => {
          if (document.activeElement === field && hiddenByKeyboard(field)) field.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
        }, CLOSE_AFTER_MS);
      }, OPEN_AFTER_MS);
    };
    const onFocusOut = () => {
      clearTimeout(centring);
      clearTimeout(closing);
      closing = setTimeout(() => {
        if (isTextEntry(document.activeElement) || !opened.current) return;
        opened.current = false;
        toggleProgram();
      }, CLOSE_AFTER_MS);
    };
    document.addEventListener('focusin', onFocusIn);
    document.addEventListener('focusout', onFocusOut);
    return () => {
      document.removeEventListener('focusin', onFocusIn);
      document.removeEventListener('focusout', onFocusOut);
      clearTimeout(closing);
      clearTimeout(opening);
      clearTimeout(centring);
    };
  }, [needs]);

  // No keyboard of the web view's own while the program's serves: every asked-for input mode, of
  // fields drawn now or later, becomes "none".
  useEffect(() => {
    if (!needs) return;
    const body = document.body;
    hideInputModes(body, true);
    // Only what changed is looked at: a board that redraws its cards must not pay for the page.
    const watch = new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.type === 'attributes') {
          if (change.target instanceof Element) hideInputModes(change.target, true);
        } else {
          for (const node of change.addedNodes) if (node instanceof Element) hideInputModes(node, true);
        }
      }
    });
    watch.observe(body, { subtree: true, childList: true, attributes: true, attributeFilter: ['inputmode'] });
    return () => {
      watch.disconnect();
      hideInputModes(body, false);
    };
  }, [needs]);

  // A text entry's context menu is the one button that shows or hides the keyboard.
  useEffect(() => {
    const onMenu = (event: MouseEvent) => {
      if (!(event.target instanceof Element) || !isTextEntry(event.target)) return;
      event.preventDefault();
      setMenu({ x: event.clientX, y: event.clientY });
    };
    document.addEventListener('contextmenu', onMenu);
    return () => document.removeEventListener('contextmenu', onMenu);
  }, []);
  useEffect(() => {
    if (!menu) return;
    const onPress = (event: MouseEvent) => {
      if (!(event.target instanceof Element && event.target.closest('.vkb-menu'))) setMenu(null);
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && setMenu(null);
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [menu]);

  const value = useMemo(() => ({ needsVirtualKeyboard: needs, toggleKeyboard }), [needs, toggleKeyboard]);
  return (
    <Context.Provider value={value}>
      {children}
      {menu ? (
        <div className="vkb-menu" role="menu" style={{ left: menu.x, top: menu.y }}>
          <button type="button" role="menuitem" onMouseDown={(event) => event.preventDefault()} onClick={() => {
            setMenu(null);
            toggleKeyboard();
          }}>
            {t('corvanto.keyboard.toggle')}
          </button>
        </div>
      ) : null}
    </Context.Provider>
  );
}
