// The till's short messages: an error or a piece of information, gone after a few seconds. A toast
// with an id replaces the one shown under that id.
import { useSyncExternalStore } from 'react';

export type Toast = { id: string; tone: 'error' | 'info'; title: string; detail: string | null };

const SHOWN_MS = 6000;
let toasts: Toast[] = [];
let serial = 0;
const listeners = new Set<() => void>();
const notify = () => {
  for (const listener of [...listeners]) listener();
};

export function showToast({ ms = SHOWN_MS, ...toast }: Omit<Toast, 'id'> & { id?: string; ms?: number }): void {
  const id = toast.id ?? `toast-${(serial += 1)}`;
  toasts = [...toasts.filter((t) => t.id !== id), { ...toast, id }];
  notify();
  setTimeout(() => dismissToast(id), ms);
}

export function dismissToast(id: string): void {
  toasts = toasts.filter((t) => t.id !== id);
  notify();
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

export function Toasts() {
  const shown = useSyncExternalStore(subscribe, () => toasts);
  return (
    <div className="till-toasts">
      {shown.map((toast) => (
        <div key={toast.id} className={`till-toast till-toast--${toast.tone}`} role={toast.tone === 'error' ? 'alert' : 'status'}>
          <p className="till-toast__title">{toast.title}</p>
          {toast.detail ? <p className="till-toast__detail">{toast.detail}</p> : null}
        </div>
      ))}
    </div>
  );
}
