// The toasts of platform/toasts.ts, drawn over the screen.
import { useSyncExternalStore } from 'react';

import { useT } from '../i18n/react';
import { dismissToast, shownToasts, subscribeToasts } from '../platform/toasts';
import './till.css';

/** Mounted once per window; `top` keeps them clear of buttons along the foot (the kitchen's bumps). */
export function Toasts({ placement = 'corner' }: { placement?: 'corner' | 'top' }) {
  const { t } = useT();
  const shown = useSyncExternalStore(subscribeToasts, shownToasts);
  return (
    <div className={`till-toasts till-toasts--${placement}`}>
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
