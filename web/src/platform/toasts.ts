// Short messages over every screen, the till's and the kitchen's alike: an error, a piece of
// information or a success, each gone after a few seconds. A toast with an id replaces the one shown
// under that id. An error can be dismissed at once, and a toast may offer one action, whose button
// runs it and takes the toast away.

export type ToastAction = { label: string; run: () => void };
export type Toast = {
  id: string;
  tone: 'error' | 'info' | 'success';
  title: string;
  detail: string | null;
  action: ToastAction | null;
};
export type ToastRequest = Pick<Toast, 'tone' | 'title'> & {
  id?: string;
  detail?: string | null;
  action?: ToastAction | null;
  /** How long it stays; six seconds unless said. */
  ms?: number;
};

const SHOWN_MS = 6000;
let toasts: Toast[] = [];
let serial = 0;
const timers = new Map<string, ReturnType<typeof setTimeout>>();
const listeners = new Set<() => void>();
const notify = () => {
  for (const listener of [...listeners]) listener();
};

export function showToast({ ms = SHOWN_MS, ...request }: ToastRequest): void {
  const id = request.id ?? `toast-${(serial += 1)}`;
  toasts = [...toasts.filter((t) => t.id !== id), { id, tone: request.tone, title: request.title, detail: request.detail ?? null, action: request.action ?? null }];
  // A replaced toast's clock starts again, or the new text would leave with the old one's time.
  clearTimeout(timers.get(id));
  timers.set(id, setTimeout(() => dismissToast(id), ms));
  notify();
}

export function dismissToast(id: string): void {
  clearTimeout(timers.get(id));
  timers.delete(id);
  toasts = toasts.filter((t) => t.id !== id);
  notify();
}

/** Takes every toast away: what was said to the person signing out is not for the next one. */
export function dismissAllToasts(): void {
  for (const timer of timers.values()) clearTimeout(timer);
  timers.clear();
  if (toasts.length === 0) return;
  toasts = [];
  notify();
}

export const shownToasts = (): readonly Toast[] => toasts;

export const subscribeToasts = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};
