// The connection's health as the Backoffice tab and the till's status glyph both show it: the
// marks the catalog poll leaves in the page store, the close queue and the pairing's status.
import { commands } from '../generated/bindings';
import type { CloseQueueRow } from '../generated/records';
import { store } from '../store';
import { backofficeStatus, healthIssues, severityOf, type BackofficeStatus, type HealthIssue } from '../platform/backoffice-client';

const B = 'corvanto.backoffice.';
type Translate = (key: string, values?: Record<string, unknown>) => string;

export type Marks = { catalogAt: number | null; failCount: number | null; failAt: number | null; authRefusedAt: number | null; catalogRefusedAt: number | null };

export const numberOf = (v: unknown) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v)) ? Number(v) : null);

export async function readMarks(): Promise<Marks> {
  const [catalogAt, failCount, failAt, authRefusedAt, catalogRefusedAt] = await Promise.all(
    ['sync_catalog_at', 'sync_catalog_fail_count', 'sync_menu_fail_at', 'sync_auth_refused_at', 'sync_catalog_refused_at'].map((k) => store.getItem(k)),
  );
  return { catalogAt: numberOf(catalogAt), failCount: numberOf(failCount), failAt: numberOf(failAt), authRefusedAt: numberOf(authRefusedAt), catalogRefusedAt: numberOf(catalogRefusedAt) };
}

export function issueText(issue: HealthIssue, t: Translate): string {
  switch (issue.id) {
    case 'close_rejected':
    case 'close_failing':
      return issue.count === 1 ? t(`${B}${issue.id}_one`, { date: issue.date }) : t(`${B}${issue.id}_other`, { count: issue.count, date: issue.date });
    case 'connection_mismatch':
      return t(`${B}connection_mismatch`, { served: issue.served });
    default:
      return t(`${B}${issue.id}`);
  }
}

/** The newest answer the back office gave: the last catalog taken or the last close it accepted. */
export function lastContact(marks: Marks, closes: readonly CloseQueueRow[]): number | null {
  const pushed = closes.map((c) => (c.pushedAt ? Date.parse(c.pushedAt) : NaN)).filter((at) => Number.isFinite(at));
  const all = [...pushed, ...(marks.catalogAt !== null ? [marks.catalogAt] : [])];
  return all.length > 0 ? Math.max(...all) : null;
}

export type Health = { status: BackofficeStatus; issues: HealthIssue[]; severity: 'ok' | 'warn' | 'error'; lastContact: number | null };

/** The paired connection's health; null when the venue is not paired or the status cannot be read. */
export async function readHealth(now: number = Date.now()): Promise<Health | null> {
  const [status, queue, marks] = await Promise.all([backofficeStatus(), commands.closeQueueList().catch(() => null), readMarks()]);
  if (status === null || !status.paired) return null;
  const closes = queue && queue.status === 'ok' ? queue.data : [];
  const issues = healthIssues({ ...marks, mismatch: status.connectionMismatch, closes, now });
  return { status, issues, severity: severityOf(issues), lastContact: lastContact(marks, closes) };
}
