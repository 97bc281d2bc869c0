// The kitchen tickets this device could not print, while the session lasts: each stays on screen
// until it prints on a second try or someone says the kitchen has it.
export type MissNotice = {
  ticketId: string;
  lineIds: readonly string[];
  order: string;
  where: string | null;
  printer: string;
  retry: () => void;
  handled: () => void;
};

let shown: MissNotice[] = [];
const listeners = new Set<() => void>();
const notify = () => {
  for (const listener of [...listeners]) listener();
};

export const missStore = {
  has: (ticketId: string) => shown.some((m) => m.ticketId === ticketId),
  put(notice: MissNotice): void {
    shown = [...shown.filter((m) => m.ticketId !== notice.ticketId), notice];
    notify();
  },
  remove(ticketId: string): void {
    shown = shown.filter((m) => m.ticketId !== ticketId);
    notify();
  },
  list: (): readonly MissNotice[] => shown,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  clear(): void {
    shown = [];
    notify();
  },
};
