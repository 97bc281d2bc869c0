// A listing's "Menu" page: who edits the platform's menu and, when this terminal does, the review
// and publication of the brand's catalog, its progress while the bridge works in the background,
// the drift since the last publication, the photo check and the page's settings; in the
// platform's own mode, its categories.
import { useEffect, useMemo, useRef, useState } from 'react';

import { commands } from '../../generated/bindings';
import { formatDateTime } from '../../format/dates';
import { formatMoneyIn } from '../../format/money';
import { useT } from '../../i18n/react';
import { intakeBoard, subscribeIntakeBoard, type SyncStatus } from '../../intake/board';
import { DeliveryApiError, failureMessage } from '../../intake/errors';
import { withVenueClient } from '../../intake/venue-call';
import { logger } from '../../logger';
import { readSettings } from '../../platform/client';
import { ScrollingTable, type TableColumn } from '../../ui/ScrollingTable';
import '../../ui/stock-pages.css';
import { isObject } from '../../platform/guards';
import { changeMenuSetting, readMenuSetting } from '../../platform/menu-settings';
import { platformLabel } from '../../platform/platforms';
import { showToast } from '../../platform/toasts';
import { staffState } from '../../staff/state';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { TillDialog } from '../../ui/Dialog';
import { SwitchRow } from '../../ui/settings-rows';
import { listingsLink } from '../link';
import { listingKey } from '../openness';
import { useListingRows } from '../useListingRows';
import { nothingChanges, stayingCount, type Promotion } from './compare';
import { readMenuSources, toPlatformItems, type ConvertInputs, type MenuSource, type PriceList, type TaxSettings } from './convert';
import { GROUPS, type Group } from './hash';
import { readExcludedLabels, type LabelSlug } from './labels';
import {
  boundList, buildReview, currentOwner, listingFacts, listingRules, ownerState, ownerWording, sendPublication, taxSettingsOf, wholeMenuOf, type ListingFacts,
  type Owner, type ReviewState,
} from './model';
import { CategoriesBox, LabelsBox, LanguagesBox, PhotoCheckBox, PriceListBox } from './MenuSettings';
import { webPhotoTools } from './photo-tools';
import { platformCurrency, type WholeMenu } from './read-menu';
import { changedGroups, driftSince, publishedKey, readLastPublished, type LastPublished } from './record';
import type { PhotoCheck } from './settings';
import './menu-page.css';

const K = 'corvanto.menu_page.';
const LONG_WAIT_S = 300;
// The review's table of everything listed: fixed column widths, so that rows drawn as they scroll
// into view line up with those drawn before.
const REVIEW_COLUMNS: [string, string][] = [
  ['col_name', '17%'], ['col_category', '14%'], ['col_price', '10%'], ['col_promotion', '12%'], ['col_availability', '14%'], ['col_badges', '12%'],
  ['col_options', '9%'], ['col_fees', '12%'],
];
const REVIEW_ROW_PX = 48;
const GROUP_KEYS: Record<Group, string> = {
  text: 'group_text', price: 'group_price', options: 'group_options', badges: 'group_badges', promotion: 'group_promotion',
  hours: 'group_hours', fees: 'group_fees', category: 'group_category', photo: 'group_photo',
};
const STEP_KEYS = new Set(['categories', 'import', 'apply', 'prices', 'stock', 'draft', 'publish', 'live']);

type Loaded = {
  settings: unknown;
  sources: MenuSource[];
  lists: PriceList[];
  bindings: Record<string, unknown>;
  inventoryOn: boolean;
  venueCurrency: string;
};
type Extras = {
  menu: WholeMenu | null;
  packagingOn: boolean;
  tax: TaxSettings | null;
  languages: string[];
  record: LastPublished | null;
  excluded: LabelSlug[];
  deviceId: string | null;
};
type Publication = { phase: 'sending' | 'waiting'; count: number; startedAt: number; plan: string[] | null; step: { key: string; checks: number } | null };

const actor = () => staffState.get().staff?.id ?? null;
const messageOf = (failure: unknown) => failureMessage(failure);
const elapsed = (seconds: number) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;

async function brandOf(bridgeVenueId: string): Promise<string | null> {
  const read = await readSettings(['intake.venueMap']);
  const entry = (read['intake.venueMap'] ?? []).find((e) => e.bridgeVenueId === bridgeVenueId);
  return entry ? entry.fallbackBrand || entry.brands[0] || null : null;
}

async function loadPage(facts: ListingFacts): Promise<Loaded> {
  const [settings, catalog, read, bindings] = await Promise.all([
    withVenueClient(facts.bridgeVenueId, (c) => c.getPlatformSettings(facts.platform)).then((a) => a.settings),
    commands.getCatalog({ brand: facts.brand }),
    readSettings(['catalog.priceLists', 'venue.currency', 'inventory.enabled']),
    readMenuSetting('intake.priceListBindings'),
  ]);
  if (catalog.status !== 'ok') throw new Error(messageOf(catalog.error));
  return {
    settings,
    sources: catalog.data ? readMenuSources(JSON.parse(catalog.data), facts.brand) : [],
    lists: read['catalog.priceLists']?.lists ?? [],
    bindings: isObject(bindings) ? bindings : {},
    inventoryOn: read['inventory.enabled'] === true,
    venueCurrency: read['venue.currency'] ?? 'EUR',
  };
}

async function loadExtras(facts: ListingFacts): Promise<Extras> {
  const settingsKey = listingKey(facts.bridgeVenueId, facts.platform);
  const [menu, read, lastPublished, labels, deviceId] = await Promise.all([
    withVenueClient(facts.bridgeVenueId, (c) => wholeMenuOf(c, facts.platform)).catch(() => null),
    readSettings(['packaging.enabled', 'tax.rates', 'tax.defaultRateId', 'venue.vatRateBp', 'catalog.languages']).catch(() => null),
    readMenuSetting('intake.lastPublished'),
    readMenuSetting('intake.platformLabels'),
    commands.intakeSession().then((a) => (a.status === 'ok' ? a.data.deviceId ?? null : null), () => null),
  ]);
  return {
    menu,
    packagingOn: read?.['packaging.enabled'] === true,
    tax: read ? taxSettingsOf(read) : null,
    languages: read?.['catalog.languages'] ?? [],
    record: readLastPublished(lastPublished, publishedKey(facts.bridgeVenueId, facts.platform)),
    excluded: readExcludedLabels(labels, settingsKey),
    deviceId,
  };
}

export function MenuPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const { rows } = useListingRows();
  const row = rows.find((r) => listingKey(r.bridgeVenueId, r.platform) === listingId) ?? null;
  const [brand, setBrand] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    if (!row) return;
    let live = true;
    void brandOf(row.bridgeVenueId).then((b) => live && setBrand(b), () => live && setBrand(null));
    return () => {
      live = false;
    };
  }, [row?.bridgeVenueId]);
  const facts = useMemo(() => (row && brand ? listingFacts(row.bridgeVenueId, brand, { ...row.listing }) : null), [row, brand]);
  if (!row || brand === undefined) return <p role="status">{t(`${K}loading`)}</p>;
  if (!facts) return <p role="alert">{t(`${K}no_brand`)}</p>;
  return <MenuBody facts={facts} />;
}

function MenuBody({ facts }: { facts: ListingFacts }) {
  const { t } = useT();
  const platform = platformLabel(facts.platform);
  const store = facts.venueType === 'store';
  const settingsKey = listingKey(facts.bridgeVenueId, facts.platform);
  const syncKey = publishedKey(facts.bridgeVenueId, facts.platform);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [extras, setExtras] = useState<Extras | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [takenOver, setTakenOver] = useState<Owner | null>(null);
  const [reviewing, setReviewing] = useState<ReviewState | null>(null);
  const [reviewBusy, setReviewBusy] = useState(false);
  const [publication, setPublication] = useState<Publication | null>(null);
  const [now, setNow] = useState(Date.now());
  // Photos handed over on this visit, by the address they had here; the check goes by them.
  const [uploaded, setUploaded] = useState<ReadonlyMap<string, string>>(new Map());
  const [photoCheck, setPhotoCheck] = useState<PhotoCheck | null>(null);
  const alive = useRef(true);
  useEffect(() => () => {
    alive.current = false;
  }, []);

  useEffect(() => {
    let live = true;
    setLoaded(null);
    setFailed(null);
    loadPage(facts).then((l) => live && setLoaded(l), (f: unknown) => live && setFailed(messageOf(f)));
    void loadExtras(facts).then((e) => live && setExtras(e), () => undefined);
    return () => {
      live = false;
    };
  }, [facts.bridgeVenueId, facts.platform, facts.brand, attempt]);

  useEffect(() => {
    if (!publication) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [publication !== null]);

  const rules = listingRules(loaded?.settings);
  const binding = loaded ? boundList(loaded.lists, loaded.bindings, settingsKey) : { list: null, boundId: null };
  const convert: ConvertInputs | null = loaded ? {
    venueCurrency: loaded.venueCurrency, priceList: binding.list, excludedLabels: extras?.excluded ?? [], packagingOn: extras?.packagingOn ?? false, tax: extras?.tax ?? null,
  } : null;
  const items = useMemo(() => (loaded && convert ? toPlatformItems(loaded.sources, convert) : []), [loaded, extras, binding.list]);
  const drift = extras?.record && items.length > 0 ? driftSince(items, extras.record) : null;
  const owner = ownerState(currentOwner(facts.owner, takenOver), extras?.deviceId ?? null);

  const changeSettings = async (patch: Record<string, unknown>, failText: string, done?: string) => {
    try {
      const answer = await withVenueClient(facts.bridgeVenueId, (c) => c.updatePlatformSettings(facts.platform, patch));
      setLoaded((l) => (l ? { ...l, settings: answer.settings } : l));
      if (done) showToast({ tone: 'success', title: done });
    } catch (failure) {
      showToast({ tone: 'error', title: failText, detail: messageOf(failure), ms: 15_000 });
    }
  };

  const openReview = async () => {
    if (!loaded || !convert || !extras) return;
    setReviewBusy(true);
    try {
      const [menu, stock, inventory] = await Promise.all([
        withVenueClient(facts.bridgeVenueId, (c) => wholeMenuOf(c, facts.platform)),
        loaded.inventoryOn ? commands.inventoryStock().then((a) => (a.status === 'ok' ? a.data : [])) : Promise.resolve([]),
        readSettings(['inventory.enabled']).then((r) => r['inventory.enabled'] === true),
      ]);
      const review = await buildReview({
        facts, sources: loaded.sources, convert, settings: loaded.settings, venueLanguages: extras.languages, record: extras.record, tools: webPhotoTools,
      }, menu, stock.map((u) => ({ id: u.id, onHandMilli: u.onHandMilli, reservedMilli: u.reservedMilli })), inventory);
      if (alive.current) setReviewing(review);
    } catch (failure) {
      showToast({ tone: 'error', title: t(`${K}review_failed`), detail: messageOf(failure), ms: 15_000 });
    } finally {
      if (alive.current) setReviewBusy(false);
    }
  };

  const storeRecord = async (record: LastPublished) => {
    try {
      await changeMenuSetting(actor(), 'intake.lastPublished', (document) => ({ ...(isObject(document) ? document : {}), [syncKey]: record }));
      if (alive.current) setExtras((e) => (e ? { ...e, record } : e));
    } catch (failure) {
      void logger.warn(`last-published snapshot not stored: ${messageOf(failure)}`).catch(() => undefined);
    }
  };

  const tookIt = (detailKey: string) =>
    showToast({ id: `catalog-publish:${syncKey}`, tone: 'success', title: t(`${K}took_it`), detail: t(detailKey, { platform }), ms: 15_000 });

  const waitForBridge = (baseline: SyncStatus | undefined, record: LastPublished, count: number, startedAt: number) => {
    setPublication({ phase: 'waiting', count, startedAt, plan: null, step: null });
    let seen = baseline;
    const stop = subscribeIntakeBoard(() => {
      const status = intakeBoard().syncStatus[syncKey];
      if (!status || status === seen) return;
      seen = status;
      const step = isObject(status) ? readStep(status) : null;
      if (!alive.current) return stop();
      setPublication((p) => (p ? { ...p, plan: step?.plan ?? p.plan, step: step ? { key: step.key, checks: step.checks } : p.step } : p));
      if (status.phase === 'idle') {
        stop();
        void storeRecord(record).then(() => tookIt(facts.platform === 'bolt' && store ? `${K}photos_processing` : `${K}took_it_lag`));
        setPublication(null);
      } else if (status.phase === 'error') {
        stop();
        const stepName = step ? stepLabel(t, step.key) : null;
        const detail = [stepName ? t(`${K}stopped_at`, { step: stepName }) : null, status.lastError ?? null].filter(Boolean).join(' — ');
        showToast({ id: `catalog-publish:${syncKey}`, tone: 'error', title: t(`${K}not_taken`), detail, ms: 30_000 });
        setPublication(null);
      }
    });
    stopWait.current = stop;
  };
  const stopWait = useRef<() => void>(() => undefined);
  useEffect(() => () => stopWait.current(), []);

  const publish = async (review: ReviewState) => {
    const startedAt = Date.now();
    const count = review.toPublish.length;
    setPublication({ phase: 'sending', count, startedAt, plan: null, step: null });
    setNow(startedAt);
    try {
      const { sent, baseline } = await withVenueClient(facts.bridgeVenueId, async (client) => {
        // The status before the request is the baseline: only a later one can end the wait.
        let baseline: SyncStatus | undefined;
        const sent = await sendPublication({
          uploadPhoto: (bytes, type) => client.uploadPhoto(bytes, type),
          publishMenu: (p, posItems, options) => {
            baseline = intakeBoard().syncStatus[syncKey];
            return client.publishMenu(p, posItems, options);
          },
        }, facts.platform, review, () => new Date().toISOString());
        return { sent, baseline };
      });
      if (!alive.current) return;
      setReviewing(null);
      setPhotoCheck(null);
      setUploaded((u) => new Map([...u, ...sent.uploaded]));
      if (sent.leftBehind.length > 0) {
        showToast({
          tone: 'error', title: t(`${K}photos_left_behind`, { count: sent.leftBehind.length, names: sent.leftBehind.join(', ') }),
          detail: sent.firstUploadError ?? t(`${K}photos_left_behind_why`), ms: 30_000,
        });
      }
      if (sent.answer.pushed && sent.answer.jobRef) {
        waitForBridge(baseline, sent.record, count, startedAt);
        return;
      }
      setPublication(null);
      await storeRecord(sent.record);
      if (sent.answer.pushed) tookIt(`${K}took_it_lag`);
      else if (!nothingChanges(review.review)) {
        showToast({ tone: 'error', title: t(`${K}nothing_sent`), detail: t(`${K}nothing_sent_why`), ms: 30_000 });
      } else showToast({ tone: 'info', title: t(`${K}already_matched`) });
    } catch (failure) {
      if (!alive.current) return;
      setPublication(null);
      const message = messageOf(failure);
      const detail = message.includes('unsupported_language') ? `${message} ${t(`${K}unsupported_language`)}` : message;
      showToast({ id: `catalog-publish:${syncKey}`, tone: 'error', title: t(`${K}not_taken`), detail, ms: 60_000 });
      if (failure instanceof DeliveryApiError && failure.status === 409) void listingsLink()?.reread().catch(() => undefined);
    }
  };


  if (failed) {
    return (
      <div role="alert" className="menu-page">
        <p>{failed}</p>
        <button type="button" className="till-button" onClick={() => setAttempt((a) => a + 1)}>{t(`${K}try_again`)}</button>
      </div>
    );
  }
  if (!loaded) return <p role="status">{t(`${K}loading`)}</p>;

  const synced = rules.menuMode === 'synced';
  const running = publication !== null;
  return (
    <div className="menu-page">
      <section aria-labelledby="menu-mode">
        <h2 id="menu-mode">{t(`${K}who_edits`)}</h2>
        <p>{t(synced ? `${K}mode_synced` : `${K}mode_manual`)}</p>
        <SwitchRow
          label={t(`${K}mode_switch`)} checked={synced}
          hint={t(synced ? `${K}mode_off_cost` : `${K}mode_on_cost`)}
          onChange={(on) => void changeSettings({ menuMode: on ? 'synced' : 'manual' }, t(`${K}setting_not_saved`), t(on ? `${K}mode_now_synced` : `${K}mode_now_manual`))}
        />
      </section>

      {synced ? (
        <>
          {owner.state === 'other' ? (
            <OwnerBox owner={owner} onTakeOver={async () => {
              try {
                const answer = await withVenueClient(facts.bridgeVenueId, (c) => c.takeOverCatalog(facts.platform, 'terminal'));
                const read = currentOwner(null, readOwnerAnswer(answer));
                setTakenOver(read);
                showToast({ tone: 'success', title: t(`${K}taken_over`) });
                void listingsLink()?.reread().catch(() => undefined);
              } catch (failure) {
                showToast({ tone: 'error', title: t(`${K}take_over_failed`), detail: messageOf(failure), ms: 15_000 });
              }
            }} />
          ) : null}
          <section aria-labelledby="menu-publish">
            <h2 id="menu-publish">{t(`${K}publish_title`)}</h2>
            <p>{t(`${K}synced_replaces`)}</p>
            <p>{t(`${K}synced_reconcile`)}</p>
            <p>{t(`${K}synced_snapshot`)}</p>
            {items.length > 0 ? <p>{t(`${K}would_publish`, { count: items.length })}</p> : <p>{t(`${K}no_menu`)}</p>}
            {drift && extras?.record ? <p role="status">{driftLine(t, drift, platform, extras.record.at)}</p> : null}
            <button type="button" className="till-button" disabled={!extras || items.length === 0 || running || reviewBusy || owner.state === 'other'} onClick={() => void openReview()}>
              {t(`${K}review_and_publish`)}
            </button>
            {publication ? <Progress publication={publication} now={now} /> : null}
          </section>
          <PhotoCheckBox facts={facts} items={items} uploaded={uploaded} check={photoCheck} onCheck={setPhotoCheck} />
          <LanguagesBox venueLanguages={extras?.languages ?? []} listingLanguages={rules.languages}
            onPatch={(languages) => changeSettings({ languages }, t(`${K}languages_not_saved`))} />
          <PriceListBox settingsKey={settingsKey} lists={loaded.lists} boundId={binding.boundId} list={binding.list} venueCurrency={loaded.venueCurrency}
            platformCurrency={extras?.menu ? platformCurrency(extras.menu.items) : null} markupPercent={rules.markupPercent}
            onBound={(bindings) => setLoaded((l) => (l ? { ...l, bindings } : l))} />
          {extras ? (
            <LabelsBox facts={facts} settingsKey={settingsKey} excluded={extras.excluded}
              onExcluded={(excluded) => setExtras((e) => (e ? { ...e, excluded } : e))} />
          ) : null}
        </>
      ) : <CategoriesBox facts={facts} />}

      {reviewing ? (
        <ReviewDialog review={reviewing} facts={facts} record={extras?.record ?? null} sending={publication?.phase === 'sending'}
          onClose={() => setReviewing(null)} onPublish={() => void publish(reviewing)} />
      ) : null}
    </div>
  );
}

function readOwnerAnswer(answer: unknown): Owner | null {
  const record = isObject(answer) && isObject(answer.catalogOwner) ? answer.catalogOwner : answer;
  if (!isObject(record) || !isObject(record.publisher) || typeof record.since !== 'string') return null;
  const p = record.publisher;
  return { publisher: { kind: String(p.kind ?? ''), ...(typeof p.deviceId === 'string' ? { deviceId: p.deviceId } : {}), ...(typeof p.deviceName === 'string' ? { deviceName: p.deviceName } : {}) }, since: record.since };
}

function readStep(status: Record<string, unknown>): { key: string; plan: string[] | null; checks: number } | null {
  const step = status.step;
  if (!isObject(step) || typeof step.key !== 'string') return null;
  const plan = Array.isArray(step.plan) ? step.plan.filter((k): k is string => typeof k === 'string') : null;
  return { key: step.key, plan, checks: typeof step.checks === 'number' ? step.checks : 0 };
}

type T = (key: string, values?: Record<string, unknown>) => string;
const stepLabel = (t: T, key: string) => (STEP_KEYS.has(key) ? t(`${K}step_${key}`) : key);

function driftLine(t: T, drift: NonNullable<ReturnType<typeof driftSince>>, platform: string, at: string): string {
  const count = drift.added.length + drift.removed.length + drift.changed.size;
  if (count === 0) return drift.reordered ? t(`${K}drift_reordered`, { platform }) : t(`${K}drift_none`, { platform, at: formatDateTime(at) });
  const parts = changedGroups(drift).map((g) => t(`${K}${GROUP_KEYS[g]}`));
  if (drift.added.length > 0) parts.push(t(`${K}drift_new`, { count: drift.added.length }));
  if (drift.removed.length > 0) parts.push(t(`${K}drift_removed`, { count: drift.removed.length }));
  const line = t(`${K}drift_changed`, { count, platform, parts: parts.join(', ') });
  return drift.reordered ? `${line} ${t(`${K}drift_order_too`)}` : line;
}

function Progress({ publication, now }: { publication: Publication; now: number }) {
  const { t } = useT();
  const seconds = Math.max(0, Math.floor((now - publication.startedAt) / 1000));
  const waiting = publication.phase === 'waiting';
  const current = publication.step?.key ?? null;
  const at = publication.plan && current ? publication.plan.indexOf(current) : -1;
  return (
    <div className="menu-page__progress" role="status" aria-label={t(`${K}progress`)}>
      <p><strong>{t(waiting ? `${K}sending_wait` : `${K}sending`, { count: publication.count })}</strong> {elapsed(seconds)}</p>
      <p>{waiting ? (seconds >= LONG_WAIT_S ? t(`${K}wait_long`, { minutes: Math.floor(seconds / 60) }) : t(`${K}wait_hint`)) : t(`${K}sending_hint`)}</p>
      {publication.plan ? (
        <div>
          <h3>{t(`${K}steps`)}</h3>
          <ol>
            {publication.plan.map((key, i) => (
              <li key={key} data-state={i < at ? 'done' : i === at ? 'current' : 'later'}>
                {stepLabel(t, key)} — {t(i < at ? `${K}step_done` : i === at ? `${K}step_current` : `${K}step_later`)}
                {i === at && (publication.step?.checks ?? 0) > 0 ? ` (${t(`${K}step_checks`, { count: publication.step?.checks })})` : ''}
              </li>
            ))}
          </ol>
        </div>
      ) : null}
    </div>
  );
}

function OwnerBox({ owner, onTakeOver }: { owner: Extract<ReturnType<typeof ownerState>, { state: 'other' }>; onTakeOver: () => Promise<void> }) {
  const { t } = useT();
  const wording = ownerWording(owner);
  return (
    <section className="menu-page__owner" aria-labelledby="menu-owner">
      <h2 id="menu-owner">{t(`${K}owner_title`)}</h2>
      <p>{t(`${K}${wording.who}`, { name: owner.name, since: formatDateTime(owner.since) })}</p>
      <p>{t(`${K}${wording.cost}`)}</p>
      {wording.reinstalled ? <p>{t(`${K}owner_reinstalled`)}</p> : null}
      <ConfirmButton label={t(`${K}take_over`)} confirmLabel={t(`${K}take_over_confirm`)} onConfirm={() => void onTakeOver()}>{t(`${K}take_over`)}</ConfirmButton>
    </section>
  );
}


function promotionText(t: T, p: Promotion): string {
  if (p.percent !== undefined) return t(`${K}promotion_percent`, { percent: p.percent });
  return p.noDiscounts ? t(`${K}promotion_no_discounts`) : t(`${K}promotion_none`);
}

export function ReviewDialog({ review, facts, record, sending, onClose, onPublish }: {
  review: ReviewState; facts: ListingFacts; record: LastPublished | null; sending: boolean; onClose: () => void; onPublish: () => void;
}) {
  const { t } = useT();
  const r = review.review;
  const platform = platformLabel(facts.platform);
  const store = facts.venueType === 'store';
  const ours = review.ourCurrency;
  const theirs = review.theirCurrency && review.theirCurrency !== ours ? review.theirCurrency : null;
  const money = (minor: number) => (theirs ? t(`${K}listed_as`, { sent: formatMoneyIn(minor, ours), read: formatMoneyIn(minor, theirs) }) : formatMoneyIn(minor, ours));
  const example = r.added[0]?.price ?? r.repriced[0]?.to;
  const reasons = (list: readonly string[]) => list.map((reason) => t(`${K}blocked_${reason}`)).join(', ');
  const count = review.toPublish.length;
  const availability = (i: ReviewState['listed'][number]) => {
    if (i.stockQuantity !== undefined) return t(`${K}stock_quantity`, { quantity: i.stockQuantity });
    if (store) return t(`${K}no_count_store`);
    return t(i.available ? `${K}available_only` : `${K}unavailable_only`);
  };
  const columns: TableColumn[] = REVIEW_COLUMNS.map(([key, width]) => ({ heading: t(`${K}${key}`), width }));
  const badge = (slug: LabelSlug) => {
    const tag = facts.labelTags?.[slug];
    const name = t(`corvanto.catalog.label_${slug}`);
    return tag ? `${name} → ${tag}` : `${name} (${t(`${K}no_badge`)})`;
  };
  const footer = (
    <>
      <button type="button" className="till-button till-button--outline" disabled={sending} onClick={onClose}>{t(`${K}not_now`)}</button>
      {count > 0 ? (
        <button type="button" className="till-button" disabled={sending} onClick={onPublish}>
          {review.blocked.length > 0 ? t(`${K}publish_others`, { count }) : t(`${K}publish`)}
        </button>
      ) : null}
    </>
  );
  return (
    <TillDialog title={t(`${K}review_title`)} onClose={() => !sending && onClose()} footer={footer} wide>
      <div className="menu-review">
        {sending ? <p role="status">{t(`${K}sending`, { count })}</p> : null}
        <section>
          <h3>{t(`${K}availability_title`)}</h3>
          <p>{t(store ? `${K}availability_counts_store` : `${K}availability_counts`, { counted: review.counted, flags: review.flags })}</p>
          {store && review.flags > 0 ? <p role="alert">{t(`${K}uncounted_store`, { count: review.flags })}</p> : null}
          <p>{t(review.inventoryOn ? `${K}inventory_on` : `${K}inventory_off`)}</p>
          <p>{t(`${K}stock_not_compared`)}</p>
        </section>
        {review.languages.length > 0 ? (
          <section>
            <h3>{t(`${K}left_out_title`)}</h3>
            {review.languages.map((l) => <p key={l.language}>{t(`${K}left_out_language`, { language: l.language, count: l.count })}</p>)}
          </section>
        ) : null}
        {facts.platform === 'bolt' && store && review.toPublish.some((i) => i.imageUrl) ? <p role="note">{t(`${K}photos_processing`, { platform })}</p> : null}
        {review.photos.undersized.length > 0 ? (
          <section>
            <h3>{t(`${K}undersized_title`, { platform })}</h3>
            <p>{t(`${K}undersized_guide`, { platform })}</p>
            <ul>{review.photos.undersized.map((p) => <li key={p.sku}>{p.name} · {p.width} × {p.height} px · {p.kb} KB</li>)}</ul>
          </section>
        ) : null}
        {review.photos.stuck.length > 0 ? (
          <section>
            <h3>{t(`${K}photos_stuck`, { count: review.photos.stuck.length })}</h3>
            <ul>{review.photos.stuck.map((p) => <li key={p.sku}>{p.name}</li>)}</ul>
          </section>
        ) : null}
        {review.blocked.length > 0 ? (
          <section>
            <h3>{t(`${K}blocked_title`, { count: review.blocked.length })}</h3>
            <ul>{review.blocked.map((b) => <li key={b.sku}>{b.name}: {reasons(b.reasons)}</li>)}</ul>
          </section>
        ) : null}
        {theirs ? (
          <section role="alert">
            <h3>{t(`${K}currency_title`, { theirs, ours })}</h3>
            <p>{t(`${K}currency_nothing_converted`)}{example !== undefined ? ` ${t(`${K}currency_example`, { sent: formatMoneyIn(example, ours), read: formatMoneyIn(example, theirs) })}` : ''}</p>
          </section>
        ) : null}
        {nothingChanges(r) ? (
          <p role="status">{record ? t(`${K}nothing_changes_since`, { at: formatDateTime(record.at) }) : t(`${K}nothing_changes`)}</p>
        ) : (
          <section aria-label={t(`${K}changes`)}>
            {r.removed.length > 0 ? (
              <Changes title={t(`${K}removed`)} note={t(`${K}removed_note`)}
                lines={r.removed.map((x) => `${x.name} · ${formatMoneyIn(x.price, theirs ?? ours)}`)} />
            ) : null}
            {r.added.length > 0 ? <Changes title={t(`${K}added`)} lines={r.added.map((x) => `${x.name} · ${money(x.price)}`)} /> : null}
            {r.renamed.length > 0 ? <Changes title={t(`${K}renamed`)} lines={r.renamed.map((x) => `${x.from} → ${x.to}`)} /> : null}
            {r.repriced.length > 0 ? (
              <Changes title={t(`${K}repriced`)} lines={r.repriced.map((x) => `${x.name}: ${formatMoneyIn(x.from, theirs ?? ours)} → ${money(x.to)}`)} />
            ) : null}
            {r.relabelled.length > 0 ? (
              <Changes title={t(`${K}relabelled`)} lines={r.relabelled.map((x) => `${x.name}: ${x.from.join(', ') || '—'} → ${x.to.join(', ') || '—'}`)} />
            ) : null}
            {r.fees.length > 0 ? (
              <Changes title={t(`${K}fees_changed`)}
                lines={r.fees.map((x) => `${x.name}: ${x.from || '—'} → ${x.to || '—'} (${t(x.source === 'platform' ? `${K}against_platform` : `${K}against_last`)})`)} />
            ) : null}
            {r.promotions.length > 0 ? (
              <Changes title={t(`${K}promotions_changed`)}
                lines={r.promotions.map((x) => `${x.name}: ${promotionText(t, x.from)} → ${promotionText(t, x.to)}`)} />
            ) : null}
            {r.hours.length > 0 ? <Changes title={t(`${K}hours_changed`)} lines={r.hours.map((x) => `${x.name}: ${x.from} → ${x.to}`)} /> : null}
            {r.more.length > 0 ? (
              <Changes title={t(`${K}more_changed`, { count: r.more.length })}
                lines={r.more.map((x) => `${x.name}: ${GROUPS.filter((g) => x.groups.includes(g)).map((g) => t(`${K}${GROUP_KEYS[g]}`)).join(', ')}`)} />
            ) : null}
            {r.reordered ? <p>{t(`${K}reordered`)}</p> : null}
            <p>{t(`${K}staying`, { count: stayingCount(r) })}</p>
          </section>
        )}
        <section>
          <h3>{t(`${K}everything_title`, { count: review.listed.length })}</h3>
          {/* Only the rows in view are drawn: a brand's two thousand rows laid out at once held the
              dialog's first frame, and the tap on "Publish", for half a second. */}
          <ScrollingTable className="menu-review__rows" columns={columns} rows={review.listed} rowKey={(i) => i.sku} estimate={() => REVIEW_ROW_PX}
            renderRow={(i, drawn) => (
              <tr {...drawn}>
                <td>{i.publishedName}</td>
                <td>{i.categoryPath.join(' / ')}</td>
                <td>{money(i.publishedPrice)}</td>
                <td>{i.promotionPercent !== undefined || i.noDiscounts ? promotionText(t, { ...(i.promotionPercent !== undefined ? { percent: i.promotionPercent } : {}), noDiscounts: i.noDiscounts === true }) : ''}</td>
                <td>{availability(i)}</td>
                <td>{(i.labels ?? []).map(badge).join(', ')}</td>
                <td>{i.modifierGroups?.length ?? 0}</td>
                <td>{(i.fees ?? []).map((f) => `${f.name} ${formatMoneyIn(f.amountMinor * (f.multiplier ?? 1), ours)}`).join(', ')}</td>
              </tr>
            )} />
        </section>
      </div>
    </TillDialog>
  );
}

function Changes({ title, note, lines }: { title: string; note?: string; lines: string[] }) {
  return (
    <div>
      <h4>{title}</h4>
      {note ? <p>{note}</p> : null}
      <ul>{lines.map((line, i) => <li key={i}>{line}</li>)}</ul>
    </div>
  );
}

