// The modal frame of item entry's dialogs: labelled by its title, closed by Escape or its close
// button, focus taken in on opening.
import { useEffect, useId, useRef, type ReactNode } from 'react';

import { useT } from '../../i18n/react';
import './entry.css';

export function EntryDialog({ title, onClose, children, footer, wide }: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
}) {
  const { t } = useT();
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="entry-dialog__backdrop">
      <div ref={box} tabIndex={-1} className={`entry-dialog${wide ? ' entry-dialog--wide' : ''}`} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <header className="entry-dialog__head">
          <h2 id={titleId}>{title}</h2>
          <button type="button" className="entry-button entry-button--quiet" aria-label={t('common.close')} onClick={onClose}>
            ✕
          </button>
        </header>
        <div className="entry-dialog__body">{children}</div>
        {footer ? <footer className="entry-dialog__foot">{footer}</footer> : null}
      </div>
    </div>
  );
}
