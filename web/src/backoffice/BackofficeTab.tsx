// Settings → Backoffice: pairing this master with the venue's back office, the connection's
// health, "Sync all", the daily closes and disconnecting. The back end holds the pairing; this
// tab keeps only the marks of the runs in the page store.
import { useCallback, useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { CloseQueueRow } from '../generated/records';
import { useT } from '../i18n/react';
import { readSettingOrNull, readSettings } from '../platform/client';
import { member } from '../platform/guards';
import { showToast } from '../platform/toasts';
import { usePinApproval } from '../staff/approval';
import { PIN_MIN } from '../staff/pin';
import { staffState } from '../staff/state';
import { store } from '../store';
import { TillDialog } from '../ui/Dialog';
import { FieldRow, SwitchRow } from '../ui/settings-rows';
import { ApproverPin } from '../ui/ApproverPin';
import { formatDateTime } from '../format/dates';
import { writeSettingEntries } from '../platform/settings';
import { acceptableAddress, backofficeStatus, failureMessage, healthIssues, protocolVerdict, severityOf, SUPPORTED_PROTOCOL, type BackofficeStatus } from '../platform/backoffice-client';
import { buildClose, pollMinutes, pushBuiltClose, releaseServedKioskSkin, resyncNow, type CloseReport, type PullSummary } from './sync';
import { shareFeed, type SharedFeed } from './feeds';
import { keptCatalogHeld, refreshMark, sendOwnCatalog, storedMark, type ImportMark } from './own-catalog';
import { issueText, numberOf, readMarks, type Marks } from './health';
import { isolateLtr } from '../i18n/i18n';

const B = 'corvanto.backoffice.';

/** The venue's own details kept at pairing, as the settings hand them to this tab. */
export type KeptIdentity = {
  /** The kept venue's name, or null when nothing was kept. */
  read: () => Promise<string | null>;
  /** Puts the kept details back and publishes them (true), or makes the published ones the venue's own (false). */
  settle: (putBack: boolean) => Promise<void>;
};

/** The venue name as the confirmation shows it: lower case, runs of other characters as "-". */
export const confirmLabel = (name: string) => name.toLocaleLowerCase().replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-|-$/g, '');
/** Whether the typed text names the venue: its letters and digits, lower-cased, accents kept. */
export const namesVenue = (typed: string, name: string) => {
  const fold = (s: string) => s.replace(/[^\p{L}\p{N}]+/gu, '').toLocaleLowerCase();
  return fold(name) !== '' && fold(typed) === fold(name);
};

function PairingForm({ again, onPaired }: { again: boolean; onPaired: () => void }) {
  const { t } = useT();
  const [address, setAddress] = useState('');
  const [code, setCode] = useState('');
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const base = acceptableAddress(address);
  const pair = async () => {
    if (!base || code.trim() === '' || working) return;
    setWorking(true);
    setFailure(null);
    const answer = await commands.backofficePair({ baseUrl: base, code: code.trim() }).catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
    if (answer.status === 'error') {
      setFailure(failureMessage(answer.error, t(`${B}pair_failed`)));
      setWorking(false);
      return;
    }
    const named = member(answer.data, 'name');
    const name = typeof named === 'string' ? named : '';
    await store.setItem('sync_adapter', 'connected');
    showToast({ tone: 'success', title: t(`${B}paired_with`, { name }) });
    setCode('');
    setWorking(false);
    void resyncNow().finally(onPaired);
    onPaired();
  };
  return (
    <section className="settings-section" aria-label={t(`${B}pairing_form`)}>
      <FieldRow label={t(`${B}address_label`)} hint={base ? t(`${B}address_hint`) : t(`${B}address_not_https`)}>
        {(id) => <input id={id} type="url" autoComplete="off" value={address} disabled={working} onChange={(e) => setAddress(e.target.value)} />}
      </FieldRow>
      <FieldRow label={t(`${B}code_label`)} hint={t(`${B}code_hint`)}>
        {(id) => <input id={id} type="text" autoComplete="off" value={code} disabled={working} onChange={(e) => setCode(e.target.value)} />}
      </FieldRow>
      <button type="button" className="till-button till-button--primary" disabled={!base || code.trim() === '' || working} onClick={() => void pair()}>
        {again ? t(`${B}repair`) : t(`${B}pair`)}
      </button>
      {failure ? <p role="alert">{failure}</p> : null}
    </section>
  );
}

/** What disconnecting makes the venue's own: the served catalog and colleagues, the details, and the closes that stay here. */
type Adopted = { items: number | null; colleagues: number | null };

function DisconnectDialog({ venueName, pending, adopted, kept, onClose, onDone }: { venueName: string; pending: number; adopted: Adopted; kept?: KeptIdentity; onClose: () => void; onDone: () => void }) {
  const { t } = useT();
  const [typed, setTyped] = useState('');
  const { holders, approver, choose, pin, setPin, working, failure, begin, fail } = usePinApproval('backoffice.write');
  const [keptName, setKeptName] = useState<string | null>(null);
  const [putBack, setPutBack] = useState(false);
  const [catalogKept, setCatalogKept] = useState(false);
  const [catalogBack, setCatalogBack] = useState(false);
  const [rolesKept, setRolesKept] = useState(false);
  const [rolesBack, setRolesBack] = useState(false);
  useEffect(() => {
    void kept?.read().then(setKeptName, () => setKeptName(null));
    void keptCatalogHeld().then(setCatalogKept, () => setCatalogKept(false));
    void commands.getRolesOwnership().then((owned) => setRolesKept(owned.status === 'ok' && member(owned.data, 'preservedRoles') != null), () => setRolesKept(false));
  }, [kept]);
  const missing = [
    !namesVenue(typed, venueName) ? t(`${B}need_name`, { name: confirmLabel(venueName) }) : null,
    approver === null ? t(`${B}need_manager`) : null,
    pin.length < PIN_MIN ? t(`${B}need_pin`) : null,
  ].filter((x): x is string => x !== null);
  const go = async () => {
    const approval = missing.length > 0 ? null : await begin();
    if (approval === null) return;
    const done = await commands.backofficeForget({ staffId: approval.approver.id, pinProof: approval.proof, confirmVenueName: typed.trim(), putBackCatalog: catalogKept && catalogBack })
      .catch((thrown: unknown) => ({ status: 'error' as const, error: thrown }));
    if (done.status === 'error') return fail(failureMessage(done.error, t(`${B}disconnect_failed`)));
    // What the back office owned becomes the venue's own; a refusal here is not worth undoing the disconnect for.
    await commands.adoptSyncedStaff().catch(() => null);
    // The roles from before pairing when chosen; the served map becomes the venue's own otherwise, or when none came back.
    const rolesRestored = rolesKept && rolesBack
      ? await commands.restorePreservedRoles().then((r) => r.status === 'ok' && r.data === true, () => false) : false;
    if (!rolesRestored) await commands.adoptServedRoles().catch(() => null);
    await releaseServedKioskSkin();
    await store.setItem('sync_adapter', 'standalone');
    for (const key of ['sync_catalog_etag', 'sync_api_version', 'sync_capabilities', 'sync_purchasing_scope', 'sync_catalog_import', 'sync_labour_sent',
      'sync_labour_history', 'sync_shelf_labels_sent', 'sync_connection_id', 'sync_connection_mismatch']) {
      await store.removeItem(key);
    }
    const catalogRestored = member(done.data, 'catalogPutBack') === true;
    const restored = (putBack && keptName !== null) || catalogRestored || rolesRestored;
    try {
      await kept?.settle(putBack && keptName !== null);
    } catch (failure) {
      showToast({ tone: 'error', title: failureMessage(failure, t(`${B}disconnect_failed`)) });
    }
    showToast({ tone: 'success', title: t(restored ? `${B}disconnected_put_back` : `${B}disconnected`) });
    onDone();
  };
  return (
    <TillDialog title={t(`${B}disconnect_title`)} onClose={() => !working && onClose()} wide footer={(
      <>
        <button type="button" className="till-button till-button--outline" disabled={working} onClick={onClose}>{t('common.cancel')}</button>
        <button type="button" className="till-button till-button--primary" disabled={working || missing.length > 0} onClick={() => void go()}>{t(`${B}disconnect`)}</button>
      </>
    )}>
      <p>{t(`${B}disconnect_body`)}</p>
      <section role="region" aria-label={t(`${B}adopt_heading`)}>
        <h3>{t(`${B}adopt_heading`)}</h3>
        <ul>
          {adopted.items !== null ? <li>{t(`${B}adopt_catalog`, { items: adopted.items })}</li> : null}
          {adopted.colleagues !== null ? <li>{t(`${B}adopt_staff`, { colleagues: adopted.colleagues })}</li> : null}
          <li>{t(`${B}adopt_identity`)}</li>
          <li>{t(`${B}adopt_closes`)}</li>
        </ul>
      </section>
      {pending > 0 ? <p role="alert">{t(`${B}stranded_closes`, { count: pending })}</p> : null}
      <FieldRow label={t(`${B}type_to_confirm`, { name: confirmLabel(venueName) })}>
        {(id) => <input id={id} type="text" autoComplete="off" value={typed} disabled={working} onChange={(e) => setTyped(e.target.value)} />}
      </FieldRow>
      {keptName !== null ? (
        <SwitchRow label={t(`${B}put_back_identity`, { name: keptName })} checked={putBack} disabled={working} onChange={setPutBack} />
      ) : null}
      {catalogKept ? <SwitchRow label={t(`${B}put_back_catalog`)} checked={catalogBack} disabled={working} onChange={setCatalogBack} /> : null}
      {rolesKept ? <SwitchRow label={t(`${B}put_back_roles`)} checked={rolesBack} disabled={working} onChange={setRolesBack} /> : null}
      <ApproverPin holders={holders} approver={approver} onApprover={choose} pin={pin} onPin={setPin} onDone={() => void go()} doneDisabled={missing.length > 0 || working} working={working}
        words={{ group: t(`${B}manager_approves`), none: t(`${B}no_managers`), pinOf: (name) => t(`${B}pin_of`, { name }) }} boxes={{}} />
      {missing.length > 0 ? <p role="status">{t(`${B}still_needed`, { items: missing.join(' · ') })}</p> : null}
      {failure ? <p role="alert">{failure}</p> : null}
    </TillDialog>
  );
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

/** What "Sync all" reports: the catalog, the items, the colleagues and the photos, a line each. */
export function syncedLines(summary: PullSummary, t: Translate): string[] {
  const brands = summary.brandsUpdated ?? 0;
  const fetched = summary.imagesFetched ?? 0;
  return [
    brands > 0 ? t(`${B}catalog_updated`, { count: brands }) : t(`${B}catalog_current`),
    t(`${B}synced_items`, { count: summary.items ?? 0, allergens: summary.itemsWithAllergens ?? 0 }),
    t(`${B}synced_staff`, { count: summary.staff ?? 0 }),
    fetched > 0 ? t(`${B}photos_fetched`, { count: fetched }) : t(`${B}photos_cached`),
  ];
}

/** The failed photos, at most six by file name and reason, then how many more. */
export function photoFailureLines(failures: readonly { url: string; reason: string }[], t: Translate): string[] {
  const shown = failures.slice(0, 6).map((f) => `${f.url.split('/').pop() || f.url} — ${f.reason}`);
  return failures.length > 6 ? [...shown, t(`${B}photos_more`, { count: failures.length - 6 })] : shown;
}

type LastPull = { at: number | null; stagesMs: Record<string, number>; items: number; itemsWithAllergens: number; imageFailures: { url: string; reason: string }[]; unservedRoles: unknown[] };

function lastPullOf(value: unknown): LastPull | null {
  if (typeof value !== 'object' || value === null) return null;
  const read = (key: string) => member(value, key);
  const stages = read('stagesMs');
  const failures = read('imageFailures');
  return {
    at: numberOf(read('at')),
    stagesMs: typeof stages === 'object' && stages !== null ? Object.fromEntries(Object.entries(stages).filter((e): e is [string, number] => typeof e[1] === 'number')) : {},
    items: numberOf(read('items')) ?? 0,
    itemsWithAllergens: numberOf(read('itemsWithAllergens')) ?? 0,
    imageFailures: Array.isArray(failures) ? failures.filter((f): f is { url: string; reason: string } => typeof member(f, 'url') === 'string' && typeof member(f, 'reason') === 'string') : [],
    unservedRoles: [read('unservedRoles')].flat().filter((r) => r !== undefined && r !== null),
  };
}

const seconds = (ms: number | undefined) => ((ms ?? 0) / 1000).toFixed(1);

const POLL_CHOICES: readonly number[] = [15, 60, 360, 1440];
const POLL_KEYS: ReadonlyMap<number, string> = new Map([[15, 'poll_15'], [60, 'poll_60'], [360, 'poll_360'], [1440, 'poll_1440']]);

/** The catalog check interval: the four choices, and the stored value when it is another. */
function PollInterval({ minutes, disabled, onSaved }: { minutes: number; disabled: boolean; onSaved: () => void }) {
  const { t } = useT();
  const choices = POLL_CHOICES.includes(minutes) ? [...POLL_CHOICES] : [...POLL_CHOICES, minutes];
  const label = (m: number) => {
    const key = POLL_KEYS.get(m);
    return key ? t(`${B}${key}`) : t(`${B}poll_custom`, { minutes: m });
  };
  const save = async (value: number) => {
    try {
      await writeSettingEntries(staffState.get().staff?.id ?? null, [['sync.catalogPollMinutes', pollMinutes(value)]]);
      showToast({ tone: 'success', title: t(`${B}poll_saved`) });
      onSaved();
    } catch (failure) {
      showToast({ tone: 'error', title: failureMessage(failure, t(`${B}poll_failed`)) });
    }
  };
  return (
    <FieldRow label={t(`${B}poll_label`)}>
      {(id) => (
        <select id={id} value={minutes} disabled={disabled} onChange={(e) => void save(Number(e.target.value))}>
          {choices.map((m) => <option key={m} value={m}>{label(m)}</option>)}
        </select>
      )}
    </FieldRow>
  );
}

/** What the back office last served: where from, when, how much, how long it took, what did not come. */
function PulledData({ host, lastPull, catalogAt, staffCount }: { host: string; lastPull: LastPull | null; catalogAt: number | null; staffCount: number | null }) {
  const { t } = useT();
  const stages = lastPull?.stagesMs ?? {};
  const total = Object.values(stages).reduce((a, b) => a + b, 0);
  const checked = catalogAt ?? lastPull?.at ?? null;
  return (
    <div>
      <p>{t(`${B}source`, { host })}</p>
      <p>{checked !== null ? t(`${B}last_checked`, { when: formatDateTime(new Date(checked)) }) : t(`${B}not_synced`)}</p>
      {lastPull ? <p>{t(`${B}synced_items`, { count: lastPull.items, allergens: lastPull.itemsWithAllergens })}</p> : null}
      {staffCount !== null ? <p>{t(`${B}synced_staff`, { count: staffCount })}</p> : null}
      {lastPull && total > 0 ? (
        <p>{t(`${B}pull_timing`, { total: seconds(total), config: seconds(stages.config), catalog: seconds(stages.menus), staff: seconds(stages.staff), photos: seconds(stages.images) })}</p>
      ) : null}
      {lastPull && lastPull.unservedRoles.length > 0 ? (
        <p role="alert">{t(`${B}unserved_roles`, { roles: lastPull.unservedRoles.map((r) => (typeof r === 'string' ? r : JSON.stringify(r))).join(', ') })}</p>
      ) : null}
      {lastPull && lastPull.imageFailures.length > 0 ? (
        <div role="alert">
          <p>{t(`${B}photos_failed`)}</p>
          <ul>{photoFailureLines(lastPull.imageFailures, t).map((line) => <li key={line}>{line}</li>)}</ul>
        </div>
      ) : null}
    </div>
  );
}

type FeedState = { customers: boolean; loyalty: boolean; purchasing: boolean; timeclock: boolean; modules: { customers: boolean; loyalty: boolean; purchasing: boolean } };

async function readFeedState(): Promise<FeedState> {
  const read = await readSettings(['customers.source', 'loyalty.source', 'purchasing.authority', 'timeclock.enabled', 'customers.enabled', 'loyalty.enabled', 'purchasing.enabled']);
  return {
    customers: read['customers.source'] === 'backoffice',
    loyalty: read['loyalty.source'] === 'backoffice',
    purchasing: read['purchasing.authority'] === 'backoffice',
    timeclock: read['timeclock.enabled'] === true,
    modules: { customers: read['customers.enabled'] === true, loyalty: read['loyalty.enabled'] === true, purchasing: read['purchasing.enabled'] === true },
  };
}

const offered = (status: BackofficeStatus, feature: string) => typeof status.capabilities[feature] === 'object' && status.capabilities[feature] !== null;

/** The switches that hand customers, loyalty and purchasing to the back office, each shown only when it offers the feed. */
function FeedSwitches({ status, disabled }: { status: BackofficeStatus; disabled: boolean }) {
  const { t } = useT();
  const [state, setState] = useState<FeedState | null>(null);
  const [working, setWorking] = useState(false);
  const reload = useCallback(() => void readFeedState().then(setState, () => setState(null)), []);
  useEffect(reload, [reload]);
  if (!state) return null;
  const flip = async (feed: SharedFeed, on: boolean) => {
    setWorking(true);
    const shared = await shareFeed(feed, on, staffState.get().staff?.id ?? null, resyncNow);
    setWorking(false);
    if (!shared.saved) {
      const title = shared.reason === 'no_scope' ? t(`${B}no_purchasing_scope`) : t(`${B}${feed}_save_failed`);
      showToast({ tone: 'error', title, ...(shared.detail ? { detail: shared.detail } : {}) });
    } else if (on && shared.run?.waiting !== undefined) {
      showToast({ tone: 'info', title: t(`${B}${feed}_shared_later`), detail: shared.run.waiting, ms: 10_000 });
    } else if (on) {
      showToast({ tone: 'success', title: t(`${B}${feed}_shared`) });
    }
    reload();
  };
  const busy = disabled || working;
  const row = (feed: SharedFeed, moduleOn: boolean) => (
    <SwitchRow label={t(`${B}share_${feed}`)} checked={state[feed]} disabled={busy || !(moduleOn || state[feed])} onChange={(on) => void flip(feed, on)} />
  );
  return (
    <>
      {offered(status, 'customers') ? row('customers', state.modules.customers) : null}
      {offered(status, 'loyalty') ? row('loyalty', state.modules.loyalty && state.customers) : null}
      {offered(status, 'purchasing') && status.purchasingScope ? row('purchasing', state.modules.purchasing) : null}
      {offered(status, 'labour') && state.timeclock ? <p>{t(`${B}hours_line`)}</p> : null}
    </>
  );
}

/** The own-catalog send: shown where the back office takes one and this device kept its catalog from before pairing. */
function OwnCatalog({ disabled, servedItems }: { disabled: boolean; servedItems: number | null }) {
  const { t } = useT();
  const [kept, setKept] = useState(false);
  const [mark, setMark] = useState<ImportMark | null>(null);
  const [working, setWorking] = useState(false);
  useEffect(() => {
    let live = true;
    void keptCatalogHeld().then((held) => live && setKept(held), () => undefined);
    // The stored mark at once, then the state the back office gives it now.
    void storedMark().then((stored) => {
      if (!live) return;
      setMark(stored);
      if (stored) void refreshMark().then((fresh) => live && setMark(fresh), () => undefined);
    });
    return () => {
      live = false;
    };
  }, []);
  if (!kept) return null;
  const send = async () => {
    setWorking(true);
    const sent = await sendOwnCatalog();
    setWorking(false);
    if (sent.kind === 'sent') {
      setMark(sent.mark);
      showToast({ tone: 'success', title: t(`${B}catalog_sent`) });
    } else if (sent.kind === 'retryable') {
      showToast({ tone: 'error', title: t(`${B}catalog_not_reached`), detail: sent.reason, ms: 10_000 });
    } else {
      showToast({ tone: 'error', title: t(`${B}catalog_not_taken`, { reason: sent.reason }), ms: 10_000 });
    }
  };
  return (
    <section role="region" aria-label={t(`${B}own_catalog`)}>
      <h3>{t(`${B}own_catalog`)}</h3>
      {servedItems === 0 && !mark ? <p role="alert">{t(`${B}nothing_to_sell`)}</p> : null}
      {mark ? <p role="status">{t(`${B}import_${mark.state}`, { date: formatDateTime(new Date(mark.sentAt)) })}</p> : null}
      <button type="button" className="till-button till-button--outline" disabled={disabled || working} onClick={() => void send()}>{t(`${B}send_catalog`)}</button>
    </section>
  );
}

function closeState(row: CloseQueueRow, t: (key: string, values?: Record<string, unknown>) => string): string {
  if (row.status === 'pushed') return t(`${B}close_sent`);
  if (row.status === 'rejected') return t(`${B}close_refused`);
  return t(`${B}close_waiting`);
}

/** `readOnly`: the settings frame opened the tab for someone who may look but not act; every action is disabled. */
export function BackofficeTab({ kept, readOnly = false }: { kept?: KeptIdentity; readOnly?: boolean }) {
  const { t } = useT();
  const [status, setStatus] = useState<BackofficeStatus | null | undefined>(undefined);
  const [venueName, setVenueName] = useState('');
  const [closes, setCloses] = useState<CloseQueueRow[]>([]);
  const [marks, setMarks] = useState<Marks | null>(null);
  const [lastPull, setLastPull] = useState<LastPull | null>(null);
  const [pollEvery, setPollEvery] = useState(1440);
  const [staffCount, setStaffCount] = useState<number | null>(null);
  const [form, setForm] = useState(false);
  const [working, setWorking] = useState(false);
  const [disconnecting, setDisconnecting] = useState(false);

  const load = useCallback(async () => {
    const [read, name, queue, held, pulled, every, staff] = await Promise.all([
      backofficeStatus(),
      readSettingOrNull('venue.name').catch(() => null),
      commands.closeQueueList().catch(() => null),
      readMarks(),
      store.getItem('sync_last_pull').catch(() => null),
      readSettingOrNull('sync.catalogPollMinutes').catch(() => null),
      commands.getStaff().catch(() => null),
    ]);
    setStatus(read);
    setLastPull(lastPullOf(pulled));
    setPollEvery(pollMinutes(every));
    setStaffCount(staff && staff.status === 'ok' ? staff.data.filter((m) => m.source === 'sync').length : null);
    setVenueName(typeof name === 'string' ? name : '');
    setCloses(queue && queue.status === 'ok' ? queue.data : []);
    setMarks(held);
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  if (status === undefined) return <p role="status">{t('common.loading')}</p>;
  if (status === null) return <p role="alert">{t(`${B}read_failed`)}</p>;

  if (!status.paired) {
    return (
      <div className="settings-tab">
        <h2>{t(`${B}standalone_title`)}</h2>
        <p>{t(`${B}standalone_lead`)}</p>
        {form ? <PairingForm again={false} onPaired={() => { setForm(false); void load(); }} /> : (
          <>
            <button type="button" className="till-button till-button--primary" disabled={readOnly} onClick={() => setForm(true)}>{t(`${B}connect`)}</button>
            <p className="settings-row__hint">{t(`${B}connect_need`)}</p>
          </>
        )}
      </div>
    );
  }

  const issues = healthIssues({ ...(marks ?? {}), mismatch: status.connectionMismatch, closes, now: Date.now() });
  const verdict = protocolVerdict(status.apiVersion);
  const pending = closes.filter((c) => c.status !== 'pushed').length;
  const busy = working || readOnly;
  const syncAll = async () => {
    setWorking(true);
    const summary = await resyncNow();
    setWorking(false);
    if (summary.ok) {
      showToast({ tone: 'success', title: t(`${B}synced`), detail: syncedLines(summary, t).join('\n') });
      const failures = summary.imageFailures ?? [];
      if (failures.length > 0) showToast({ tone: 'info', title: t(`${B}photos_failed`), detail: photoFailureLines(failures, t).join('\n'), ms: 10_000 });
    } else {
      showToast({ tone: 'error', title: summary.error ?? t(`${B}sync_failed`), ms: 10_000 });
    }
    void load();
  };
  const answer = (report: CloseReport) => {
    for (const p of report.pushed) {
      if (p.warnings.length > 0) showToast({ tone: 'info', title: t(`${B}close_synced_warnings`, { date: p.date }), detail: p.warnings.join('\n'), ms: 10_000 });
      else showToast({ tone: 'success', title: t(`${B}close_synced`, { date: p.date }) });
    }
    for (const r of report.rejected) showToast({ tone: 'error', title: t(`${B}close_needs_manager`, { date: r.date }), detail: r.reason, ms: 15_000 });
    for (const r of report.retrying) showToast({ tone: 'info', title: t(`${B}close_will_retry`, { date: r.date }), detail: r.reason });
  };
  /** Builds the day's close (today's without a date) and runs the push; says what became of that day, whoever pushed it. */
  const buildAndPush = async (date?: string) => {
    setWorking(true);
    try {
      const built = await buildClose(date);
      const pushed = built.ok ? await pushBuiltClose(built.date) : built;
      if (pushed.ok) answer(pushed.report);
      else showToast({ tone: 'error', title: pushed.error || t(`${B}push_failed`) });
    } catch (failure) {
      showToast({ tone: 'error', title: failureMessage(failure, t(`${B}push_failed`)) });
    }
    setWorking(false);
    void load();
  };

  return (
    <div className="settings-tab">
      <h2 data-severity={severityOf(issues)}>{t(`${B}configured`, { host: isolateLtr(status.host ?? '') })}</h2>
      <p>{t(`${B}location`)} {venueName}</p>
      {issues.length > 0 ? (
        <ul aria-label={t(`${B}health`)}>{issues.map((i) => <li key={i.id}>{issueText(i, t)}</li>)}</ul>
      ) : <p role="status">{t(`${B}health_ok`)}</p>}
      <p>{status.apiVersion ? t(`${B}api_version`, { version: status.apiVersion }) : t(`${B}api_unreported`)}</p>
      {verdict === 'ahead' || verdict === 'behind' || verdict === 'unsupported'
        ? <p>{t(`${B}api_${verdict}`, { version: status.apiVersion ?? '', supported: SUPPORTED_PROTOCOL })}</p> : null}
      <div className="settings-actions">
        <button type="button" className="till-button till-button--primary" disabled={busy} onClick={() => void syncAll()}>{t(`${B}sync_all`)}</button>
        <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setForm(!form)}>{t(`${B}repair_link`)}</button>
        <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => setDisconnecting(true)}>{t(`${B}disconnect`)}</button>
      </div>
      {form && !readOnly ? <PairingForm again onPaired={() => { setForm(false); void load(); }} /> : null}
      <section aria-label={t(`${B}data`)}>
        <h3>{t(`${B}data`)}</h3>
        <PulledData host={status.host ?? ''} lastPull={lastPull} catalogAt={marks?.catalogAt ?? null} staffCount={staffCount} />
        <PollInterval minutes={pollEvery} disabled={busy} onSaved={() => void load()} />
        <FeedSwitches status={status} disabled={busy} />
      </section>
      {offered(status, 'catalogImport') ? <OwnCatalog disabled={busy} servedItems={lastPull?.items ?? null} /> : null}
      <section aria-label={t(`${B}closes`)}>
        <h3>{t(`${B}closes`)}</h3>
        <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => void buildAndPush()}>{t(`${B}build_today`)}</button>
        {closes.length === 0 ? <p>{t(`${B}closes_none`)}</p> : (
          <ul>
            {closes.map((row) => (
              <li key={row.businessDate}>
                <span>{row.businessDate}</span> <span>{closeState(row, t)}</span> <span>{t(`${B}attempts`, { count: row.attempts })}</span>
                {row.lastError ? <span> — {row.lastError}</span> : null}
                <button type="button" className="till-button till-button--outline" disabled={busy} onClick={() => void buildAndPush(row.businessDate)}>{t(`${B}repush`)}</button>
              </li>
            ))}
          </ul>
        )}
      </section>
      {disconnecting && !readOnly ? <DisconnectDialog venueName={venueName} pending={pending} adopted={{ items: lastPull?.items ?? null, colleagues: staffCount }} kept={kept} onClose={() => setDisconnecting(false)} onDone={() => { setDisconnecting(false); void load(); }} /> : null}
    </div>
  );
}
