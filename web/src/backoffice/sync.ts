// The master's runs with the back office: the reference pull (the back end fetches and writes
// the settings, menus, label style and staff; the page then fetches the pictures they name), the
// close build of a business day and the close push run. Marks live in the page store; the
// pairing and its credential never do.
import { commands } from '../generated/bindings';
import { logger } from '../logger';
import { onEvent, readSettingOrNull } from '../platform/client';
import { showToast } from '../platform/toasts';
import type { PictureFailure } from '../platform/fetch-pictures';
import { store } from '../store';
import { isObject, member } from '../platform/guards';
import { setAllowedLocalOrigin, syncImages } from './images';
import { backofficeStatus, failureMessage, inTraining, parsed } from '../platform/backoffice-client';
import { translate } from '../i18n/i18n';

export type PullStage = 'config' | 'menus' | 'staff' | 'images';
export type StageProgress = { stage: PullStage; done?: number; total?: number };

export type PullSummary = {
  ok: boolean;
  error?: string;
  standalone?: boolean;
  credentialRefused?: boolean;
  catalogRefused?: boolean;
  stagesMs?: Record<string, number>;
  brandsUpdated?: number;
  items?: number;
  itemsWithAllergens?: number;
  staff?: number;
  labelStyle?: string;
  unservedRoles?: unknown[];
  imageUrls?: string[];
  imagesFetched?: number;
  imagesFailed?: number;
  imageFailures?: PictureFailure[];
  /** Only after a connected pull of the settings: the served kiosk skin, or null for none. */
  kioskSkin?: ServedKioskSkin | null;
};

/** The marks a pull's outcome leaves: what to store and what to remove. */
export function pullMarks(summary: PullSummary, now: number): { set: Record<string, string | number>; remove: string[] } {
  if (summary.ok) {
    return { set: { sync_catalog_at: now, sync_catalog_fail_count: '0' }, remove: ['sync_auth_refused_at', 'sync_catalog_refused_at'] };
  }
  const set: Record<string, string | number> = {};
  if (summary.credentialRefused) set.sync_auth_refused_at = now;
  if (summary.catalogRefused) set.sync_catalog_refused_at = now;
  return { set, remove: [] };
}

async function keepMarks(summary: PullSummary, now: number): Promise<void> {
  const marks = pullMarks(summary, now);
  for (const [key, value] of Object.entries(marks.set)) await store.setItem(key, value);
  for (const key of marks.remove) await store.removeItem(key);
}

const numberOr = (v: unknown) => (typeof v === 'number' ? v : undefined);

/** The back end's pull summary, read member by member. */
export function summaryOf(value: unknown): PullSummary {
  const flag = (key: string) => member(value, key) === true;
  const urls = member(value, 'imageUrls');
  const stages = member(value, 'stagesMs');
  const error = member(value, 'error');
  return {
    ok: flag('ok'),
    ...(typeof error === 'string' ? { error } : {}),
    standalone: flag('standalone'),
    credentialRefused: flag('credentialRefused'),
    catalogRefused: flag('catalogRefused'),
    stagesMs: isObject(stages) ? Object.fromEntries(Object.entries(stages).filter((e): e is [string, number] => typeof e[1] === 'number')) : {},
    brandsUpdated: numberOr(member(value, 'brandsUpdated')),
    items: numberOr(member(value, 'items')),
    itemsWithAllergens: numberOr(member(value, 'itemsWithAllergens')),
    staff: numberOr(member(value, 'staff')),
    labelStyle: typeof member(value, 'labelStyle') === 'string' ? String(member(value, 'labelStyle')) : undefined,
    unservedRoles: Array.isArray(member(value, 'unservedRoles')) ? [member(value, 'unservedRoles')].flat() : [],
    imageUrls: Array.isArray(urls) ? urls.filter((u): u is string => typeof u === 'string') : [],
    ...(isObject(value) && 'kioskSkin' in value ? { kioskSkin: kioskSkinOf(member(value, 'kioskSkin')) } : {}),
  };
}

function kioskSkinOf(value: unknown): ServedKioskSkin | null {
  const url = member(value, 'url');
  const sha256 = member(value, 'sha256');
  return typeof url === 'string' && typeof sha256 === 'string' ? { url, sha256 } : null;
}

/** A kiosk skin the back office serves: where to fetch it and the digest it must have. */
export type ServedKioskSkin = { url: string; sha256: string };
type KioskSkinSync = (skin: ServedKioskSkin | null) => Promise<void>;

// The kiosk's skin sync belongs to the kiosk skins, which register it here; a build without them
// leaves a served kiosk skin untaken and says so in the log.
let kioskSkinSync: KioskSkinSync | null = null;
export function setKioskSkinSync(sync: KioskSkinSync | null): void {
  kioskSkinSync = sync;
}

async function handOffKioskSkin(skin: ServedKioskSkin | null): Promise<void> {
  if (!kioskSkinSync) {
    if (skin) logger.info('[sync] kiosk skin: served, but kiosk skins are not available in this build').catch(() => undefined);
    return;
  }
  await kioskSkinSync(skin).catch((failure: unknown) => logger.warn(`[sync] kiosk skin: ${String(failure)}`).catch(() => undefined));
}

/** The venue left its back office: the kiosk's own skin comes back. */
export function releaseServedKioskSkin(): Promise<void> {
  return handOffKioskSkin(null);
}

let running: Promise<PullSummary> | null = null;

/** A fresh reference pull; a second call while one runs joins it. */
export function resyncNow(onStage?: (progress: StageProgress) => void): Promise<PullSummary> {
  running ??= runPull(onStage).finally(() => {
    running = null;
  });
  return running;
}

async function runPull(onStage?: (progress: StageProgress) => void): Promise<PullSummary> {
  onStage?.({ stage: 'config' });
  const answer = await commands.backofficeResync().catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
  if (answer.status === 'error') return { ok: false, error: failureMessage(answer.error, translate('corvanto.backoffice.sync_catalog_failed')) };
  const summary = summaryOf(answer.data);
  if (summary.standalone) return summary;
  await keepMarks(summary, Date.now());
  if (!summary.ok) {
    logger.warn(`[sync] reference pull failed: ${summary.error ?? ''}`).catch(() => undefined);
    return summary;
  }
  onStage?.({ stage: 'images' });
  setAllowedLocalOrigin((await backofficeStatus())?.loopbackOrigin);
  const started = Date.now();
  const pictures = await syncImages(summary.imageUrls ?? [], { onProgress: (done, total) => onStage?.({ stage: 'images', done, total }) });
  const pulled: PullSummary = {
    ...summary,
    imagesFetched: pictures.fetched,
    imagesFailed: pictures.failures.length,
    imageFailures: pictures.failures.slice(0, 20),
    stagesMs: { ...(summary.stagesMs ?? {}), images: Date.now() - started },
  };
  await store.setItem('sync_last_pull', {
    at: Date.now(),
    stagesMs: pulled.stagesMs,
    items: pulled.items ?? 0,
    itemsWithAllergens: pulled.itemsWithAllergens ?? 0,
    imagesFetched: pulled.imagesFetched,
    imagesFailed: pulled.imagesFailed,
    imageFailures: pulled.imageFailures,
    unservedRoles: pulled.unservedRoles ?? [],
  });
  if (summary.kioskSkin !== undefined) await handOffKioskSkin(summary.kioskSkin);
  return pulled;
}

// ---- the catalog poll ------------------------------------------------------------------------

const MINUTE_MS = 60_000;
export const POLL_AFTER_FAILURE_MS = 300_000;

/** "sync.catalogPollMinutes" as the poll reads it: whole minutes 1 to 1440, a day when unset. */
export function pollMinutes(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 1440;
  return Math.min(1440, Math.max(1, Math.round(value)));
}

/**
 * One catalog poll of the configured brands (the back end asks for the menus with their tag and
 * then the label style); nothing without brands. A failure is counted for the tab's health, a
 * success clears the count and fetches the pictures the menus name.
 */
export async function runCatalogPoll(now: () => number = Date.now): Promise<PullSummary> {
  const brands = await readSettingOrNull('brands').catch(() => null);
  if (!Array.isArray(brands) || brands.length === 0) return { ok: true };
  const answer = await commands.backofficeCatalogPoll({ force: false }).catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
  const summary: PullSummary = answer.status === 'error'
    ? { ok: false, error: failureMessage(answer.error, 'menu poll failed') }
    : summaryOf(answer.data);
  if (summary.standalone) return summary;
  const at = now();
  await keepMarks(summary, at);
  if (!summary.ok) {
    logger.warn(`menu poll failed: ${summary.error ?? ''}`).catch(() => undefined);
    const failed = Number(await store.getItem('sync_catalog_fail_count'));
    await store.setItem('sync_menu_fail_at', at);
    await store.setItem('sync_catalog_fail_count', String((Number.isFinite(failed) ? failed : 0) + 1));
    return summary;
  }
  if ((summary.imageUrls ?? []).length > 0) {
    setAllowedLocalOrigin((await backofficeStatus())?.loopbackOrigin);
    await syncImages(summary.imageUrls ?? []);
  }
  return summary;
}

/**
 * Polls the catalog "sync.catalogPollMinutes" after the previous poll (the start-up pull counts as
 * one), five minutes after a failed one; a settings change re-reads the interval and moves the next
 * poll to match. Stopped by the answer.
 */
export function startCatalogPoll(): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let last = Date.now();
  let lastFailed = false;
  let running = false;
  const plan = async () => {
    const minutes = pollMinutes(await readSettingOrNull('sync.catalogPollMinutes').catch(() => null));
    if (stopped || running) return;
    clearTimeout(timer);
    const wait = lastFailed ? POLL_AFTER_FAILURE_MS : minutes * MINUTE_MS;
    timer = setTimeout(() => void poll(), Math.max(0, last + wait - Date.now()));
  };
  const poll = async () => {
    if (stopped) return;
    running = true;
    try {
      lastFailed = !(await runCatalogPoll()).ok;
    } catch (failure) {
      lastFailed = true;
      logger.warn(`menu poll failed: ${String(failure)}`).catch(() => undefined);
    } finally {
      running = false;
      last = Date.now();
    }
    await plan();
  };
  void plan();
  const stop = onEvent('config.updated', () => void plan());
  return () => {
    stopped = true;
    clearTimeout(timer);
    stop();
  };
}

// ---- closes ----------------------------------------------------------------------------------

export type CloseReport = { pushed: { date: string; warnings: string[] }[]; rejected: { date: string; reason: string }[]; retrying: { date: string; reason: string }[] };

/** The back end's account of a close push run, read member by member. */
export function closeReportOf(value: unknown): CloseReport {
  const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? [v].flat() : []);
  const rows = (key: string) => listOf(member(value, key));
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    pushed: rows('pushed').map((p) => ({
      date: text(member(p, 'date')),
      warnings: listOf(member(p, 'warnings')).filter((w): w is string => typeof w === 'string'),
    })),
    rejected: rows('rejected').map((r) => ({ date: text(member(r, 'date')), reason: text(member(r, 'reason')) })),
    retrying: rows('retrying').map((r) => ({ date: text(member(r, 'date')), reason: text(member(r, 'reason')) })),
  };
}

/**
 * The back end's close push run at once, for a day just built, answered for that day whoever
 * pushed it: the back end's own worker may have taken the day between the build and this run,
 * which then names it nowhere, so the close queue says what became of it. The error text when the
 * run could not be asked, or the day's close is not to be found.
 */
export async function pushBuiltClose(date: string): Promise<{ ok: true; report: CloseReport } | { ok: false; error: string }> {
  const failed = translate('corvanto.backoffice.push_failed');
  const answer = await commands.backofficePushCloses().catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
  if (answer.status === 'error') return { ok: false, error: failureMessage(answer.error, failed) };
  const report = closeReportOf(answer.data);
  if ([...report.pushed, ...report.rejected, ...report.retrying].some((r) => r.date === date)) return { ok: true, report };
  const [queue, profile] = await Promise.all([commands.closeQueueList().catch(() => null), commands.getDeviceProfile().catch(() => null)]);
  // In training a close never leaves the device, though the queue marks it taken: nothing to tell.
  if (inTraining(profile)) return { ok: true, report };
  const row = queue && queue.status === 'ok' ? queue.data.find((r) => r.businessDate === date) : undefined;
  if (!row) return { ok: false, error: failed };
  if (row.status === 'pushed') {
    const warnings = parsed(row.warnings);
    report.pushed.push({ date, warnings: Array.isArray(warnings) ? warnings.filter((w): w is string => typeof w === 'string') : [] });
  } else if (row.status === 'rejected') {
    report.rejected.push({ date, reason: row.lastError ?? '' });
  } else {
    report.retrying.push({ date, reason: row.lastError ?? '' });
  }
  return { ok: true, report };
}

/** Builds one business day's close (today's without a date) and queues it, in the back end; the error text on failure. */
export async function buildClose(businessDate?: string): Promise<{ ok: true; date: string } | { ok: false; error: string }> {
  const built = await commands.backofficeBuildClose({ businessDate: businessDate ?? null }).catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
  if (built.status === 'error') return { ok: false, error: failureMessage(built.error, translate('corvanto.backoffice.close_build_failed')) };
  return { ok: true, date: built.data };
}

// ---- the master's services -------------------------------------------------------------------

const LOOK_EVERY_MS = 5_000;

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** Shows what a push run recorded: each pushed date, each date that needs a manager. */
export function announce(report: CloseReport, t: Translate): void {
  for (const p of report.pushed) {
    showToast(p.warnings.length > 0
      ? { tone: 'info', title: t('corvanto.backoffice.close_synced_warnings', { date: p.date }), detail: p.warnings.join('\n'), ms: 10_000 }
      : { tone: 'success', title: t('corvanto.backoffice.close_synced', { date: p.date }), ms: 10_000 });
  }
  for (const r of report.rejected) {
    showToast({ tone: 'error', title: t('corvanto.backoffice.close_needs_manager', { date: r.date }), detail: r.reason, ms: 15_000 });
  }
}

/**
 * What the back end's close push runs recorded, announced as they happen: the worker pushes the
 * queued closes at start and every two minutes and builds each register close's days itself, so
 * the page only reads its last run (every 5 s) and shows what it recorded once. Stopped by the
 * answer.
 */
export function startCloseServices(t: Translate): () => void {
  let stopped = false;
  let primed = false;
  let seen: unknown;
  const look = async () => {
    const state = await commands.backofficeFeedsState().catch(() => null);
    if (stopped || !state || state.status === 'error') return;
    const closes = member(state.data, 'closes');
    const at = member(closes, 'at');
    // What a run recorded before this window opened was announced then, or nobody was here.
    const fresh = primed && at !== undefined && at !== seen;
    primed = true;
    seen = at;
    if (fresh) announce(closeReportOf(closes), t);
  };
  void look();
  const timer = setInterval(() => void look(), LOOK_EVERY_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
