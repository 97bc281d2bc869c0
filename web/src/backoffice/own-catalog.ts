// The venue's own catalog from before pairing, sent to the back office for review. The back end
// keeps the catalog, builds what goes up and sends it with the venue's credential; this page keeps
// only the mark of the last send ("sync_catalog_import") and asks for its state as the tab opens.
import { commands } from '../generated/bindings';
import { member } from '../platform/guards';
import { preservedCatalogHeld } from '../platform/preserved-venue';
import { translate } from '../i18n/i18n';
import { store } from '../store';
import { failureMessage } from '../platform/backoffice-client';

export const IMPORT_KEY = 'sync_catalog_import';

export const IMPORT_STATES = ['received', 'under_review', 'published', 'discarded'] as const;
export type ImportState = (typeof IMPORT_STATES)[number];
export type ImportMark = { id: string; sentAt: string; itemCount: number; state: ImportState; version: string | null };
export type SendResult = { kind: 'sent'; mark: ImportMark } | { kind: 'retryable' | 'refused'; reason: string };

const isState = (v: unknown): v is ImportState => IMPORT_STATES.some((state) => state === v);

/** The stored mark of the last send, or null for none (or anything not of its shape). */
export function readMark(value: unknown): ImportMark | null {
  const id = member(value, 'id');
  const sentAt = member(value, 'sentAt');
  const itemCount = member(value, 'itemCount');
  const state = member(value, 'state');
  const version = member(value, 'version');
  if (typeof id !== 'string' || id === '' || typeof sentAt !== 'string' || !isState(state)) return null;
  return { id, sentAt, itemCount: typeof itemCount === 'number' ? itemCount : 0, state, version: typeof version === 'string' ? version : null };
}

export const storedMark = async (): Promise<ImportMark | null> => readMark(await store.getItem(IMPORT_KEY).catch(() => null));

/** Whether this device kept a catalog of its own at pairing. */
export const keptCatalogHeld = preservedCatalogHeld;

type Answer = { outcome: 'ok'; state: ImportState; version: string | null; id: string; itemCount: number | null } | { outcome: 'retryable' | 'refused'; reason: string };

function answerOf(data: unknown): Answer {
  const outcome = member(data, 'outcome');
  const state = member(data, 'state');
  if (outcome === 'ok' && isState(state)) {
    const version = member(data, 'version');
    const count = member(data, 'itemCount');
    return { outcome, state, version: typeof version === 'string' ? version : null, id: String(member(data, 'id') ?? ''), itemCount: typeof count === 'number' ? count : null };
  }
  const reason = member(data, 'reason');
  return { outcome: outcome === 'retryable' ? 'retryable' : 'refused', reason: typeof reason === 'string' ? reason : 'SCHEMA_MISMATCH' };
}

async function asked(call: () => Promise<{ status: 'ok'; data: unknown } | { status: 'error'; error: unknown }>): Promise<Answer> {
  const answer = await call().catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
  if (answer.status === 'error') return { outcome: 'refused', reason: failureMessage(answer.error, translate('corvanto.backoffice.catalog_not_reached')) };
  return answerOf(answer.data);
}

/** Sends the kept catalog; a send the back office took is stored as the mark. */
export async function sendOwnCatalog(now: () => Date = () => new Date()): Promise<SendResult> {
  const answer = await asked(() => commands.backofficeCatalogImport({}));
  if (answer.outcome !== 'ok') return { kind: answer.outcome, reason: answer.reason };
  const mark: ImportMark = { id: answer.id, sentAt: now().toISOString(), itemCount: answer.itemCount ?? 0, state: answer.state, version: answer.version };
  await store.setItem(IMPORT_KEY, mark);
  return { kind: 'sent', mark };
}

/** The stored mark with the state the back office gives it now; the stored one when it cannot say. */
export async function refreshMark(): Promise<ImportMark | null> {
  const mark = await storedMark();
  if (!mark) return null;
  const answer = await asked(() => commands.backofficeCatalogImportState({ id: mark.id }));
  if (answer.outcome !== 'ok') return mark;
  const next: ImportMark = { ...mark, state: answer.state, version: answer.version ?? mark.version };
  if (next.state !== mark.state || next.version !== mark.version) await store.setItem(IMPORT_KEY, next);
  return next;
}
