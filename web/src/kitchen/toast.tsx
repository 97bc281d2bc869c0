// Short messages over the screen: success toasts, and failure notices with a title and a detail
// that can be dismissed at once. Both go by themselves, so none stays over the cards' buttons.
import { useSyncExternalStore } from 'react';

import { useT } from '../i18n/react';
import { clock } from './clock';

export type Toast = { id: number; tone: 'success' | 'danger'; title: string; detail: string | null };

let toasts: Toast[] = [];
let nextId = 0;
const listeners = new Set<() => void>();
const publish = (next: Toast[]) => {
  toasts = next;
  for (const listener of [...listeners]) listener();
};

export function dismissToast(id: number): void {
  publish(toasts.filter((t) => t.id !== id));
}

/** Shows a toast that leaves after `ms`; a failure notice may also be dismissed at once. */
export function showToast(tone: Toast['tone'], title: string, detail: string | null = null, ms = 12_000): void {
  const id = (nextId += 1);
  publish([...toasts, { id, tone, title, detail }]);
  clock().after(ms, () => dismissToast(id));
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export function Toasts() {
  const { t } = useT();
  const shown = useSyncExternalStore(subscribe, () => toasts);
  if (shown.length === 0) return null;
  return (
    <div className="kds-toasts">
      {shown.map((toast) => (
        <div key={toast.id} className={`kds-toast kds-toast--${toast.tone}`} role={toast.tone === 'danger' ? 'alert' : 'status'}>
          <strong>{toast.title}</strong>
          {toast.detail ? <span>{toast.detail}</span> : null}
          {toast.tone === 'danger' ? (
            <button type="button" className="kds-button" onClick={() => dismissToast(toast.id)}>
              {t('corvanto.kds.dismiss_notice')}
            </button>
          ) : null}
        </div>
      ))}
    </div>
  );
}
