// The kitchen's dialogs: one modal layer with a title, over the board.
import { useId, type ReactNode } from 'react';

import { useT } from '../i18n/react';

export function Dialog({ title, onClose, children, className = '' }: { title: string; onClose: () => void; children: ReactNode; className?: string }) {
  const { t } = useT();
  const id = useId();
  return (
    <div className="kds-dialog__backdrop">
      <div className={`kds-dialog ${className}`} role="dialog" aria-modal="true" aria-labelledby={id}>
        <header className="kds-dialog__head">
          <h2 id={id}>{title}</h2>
          <button type="button" className="kds-button" onClick={onClose}>{t('common.close')}</button>
        </header>
        {children}
      </div>
    </div>
  );
}
