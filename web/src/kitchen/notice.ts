// The kitchen's notices go through the till's toasts, but stay twelve seconds: a cook reads them
// from across the pass.
import { showToast, type Toast } from '../platform/toasts';

const NOTICE_MS = 12_000;

export function kitchenNotice(tone: Toast['tone'], title: string, detail: string | null = null, ms = NOTICE_MS): void {
  showToast({ tone, title, detail, ms });
}
