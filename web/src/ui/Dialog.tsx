// The till's modal box: a titled dialog over a dimmed screen; Escape and the backdrop close it.
import { useEffect, useId, useLayoutEffect, useRef, type ReactNode } from 'react';

import { useT } from '../i18n/react';

import { firstFocusable, isTextEntry } from './keyboard/entry';
import { useVirtualKeyboard } from './keyboard/KeyboardProvider';

/** `cancel` leads the footer with a Cancel that closes the dialog and changes nothing: a touch
 * screen has no Escape key, and a tap beside the box is not an answer anyone is taught. It takes
 * the look of the buttons beside it: the settings' outline (true), the till's outline ('till'), or
 * the till's plain button ('till-plain') where the acts beside it carry the outline. */
export function TillDialog({ title, onClose, children, footer, wide = false, cancel = false, steady = false }: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  cancel?: boolean | 'till' | 'till-plain';
  /** A dialog whose body grows and shrinks with a choice in it keeps its top and its width, so
   * the choices at its top stay under the finger. */
  steady?: boolean;
}) {
  const { t } = useT();
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  const { needsVirtualKeyboard } = useVirtualKeyboard();
  // Without a real keyboard no keyboard opens on its own: a dialog that starts on a text field
  // holds the focus itself until someone taps the field.
  useLayoutEffect(() => {
    const dialog = box.current;
    if (needsVirtualKeyboard && dialog && isTextEntry(firstFocusable(dialog))) dialog.focus();
    // Only as the dialog opens, never again while someone types in it.
  }, []);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className={steady ? 'till-dialog__backdrop till-dialog__backdrop--steady' : 'till-dialog__backdrop'} onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div ref={box} tabIndex={-1} role="dialog" aria-modal="true" aria-labelledby={titleId} className={`till-dialog${wide ? ' till-dialog--wide' : ''}${steady ? ' till-dialog--steady' : ''}`}>
        <h2 id={titleId} className="till-dialog__title">{title}</h2>
        <div className="till-dialog__body">{children}</div>
        {footer || cancel ? (
          <div className="till-dialog__footer">
            {cancel ? <button type="button" className={cancelLook(cancel)} onClick={onClose}>{t('common.cancel')}</button> : null}
            {footer}
          </div>
        ) : null}
      </div>
    </div>
  );
}

function cancelLook(cancel: true | 'till' | 'till-plain'): string {
  if (cancel === 'till') return 'till-button till-button--outline';
  return cancel === 'till-plain' ? 'till-button' : 'button-outline';
}
