// The till's modal box: a titled dialog over a dimmed screen; Escape and the backdrop close it.
import { useEffect, useId, type ReactNode } from 'react';

export function TillDialog({ title, onClose, children, footer, wide = false }: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
}) {
  const titleId = useId();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="till-dialog__backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} className={wide ? 'till-dialog till-dialog--wide' : 'till-dialog'}>
        <h2 id={titleId} className="till-dialog__title">{title}</h2>
        <div className="till-dialog__body">{children}</div>
        {footer ? <div className="till-dialog__footer">{footer}</div> : null}
      </div>
    </div>
  );
}
