// The settings' "Online orders" tab: the setup screen until intake runs, then the sub-tabs
// Platforms, History, Receiving and Connection. Every write acts as the signed-in person and is
// made on the master only; the intake host restarts the service when the intake's keys change.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useLocation } from 'react-router-dom';

import { commands } from '../../generated/bindings';
import type { BrandDoc } from '../../generated/records';
import { translate } from '../../i18n/i18n';
import { useT } from '../../i18n/react';
import { intakeBoard, subscribeIntakeBoard, type IntakeBoard } from '../../intake/board';
import { BridgeClient } from '../../intake/client';
import { failureMessage } from '../../intake/errors';
import type { Listing } from '../../intake/records';
import { listingsLink } from '../../listings/link';
import { listingKey } from '../../listings/openness';
import { LoadFailedNotice } from '../../notices';
import { readSettings } from '../../platform/client';
import { member } from '../../platform/guards';
import { platformLabel } from '../../platform/platforms';
import { writeSettingEntries } from '../../platform/settings';
import { showToast } from '../../platform/toasts';
import { staffState } from '../../staff/state';
import { TillDialog } from '../../ui/Dialog';
import { useSettingsSection } from '../../ui/settings-sections';
import {
  checkBridgeAddress, connectedMap, contractVerdict, DEFAULT_BRIDGE_NAME, DEFAULT_BRIDGE_URL, healthIssues, initialChoice, proposedBrand,
  probedNames, refusesSave, showsSetup, splitMapRows, TERMINAL_CONTRACT, unmappedAmong, type MapRow, type SetupFacts, type VenueChoice, type VenueEntry,
} from './connection';
import { ChimesBlock } from './ChimesBlock';
import { HistoryTab, historyVenues } from './HistoryTab';
import { PlatformRows } from './PlatformRows';
import { connect, enrol, forget, inspectVenues, NothingDisconnected, switchIntake, waitingOrders, type Unlocked } from './flows';
import { receivingForm, receivingWrite, typedNumber, type ListingAccept, type ReceivingForm } from './receiving';
import { addressProblem, S, SetupHeader, SetupScreen, venueTitle, type ConnectDraft } from './SetupScreen';
import './delivery-settings.css';

type Loaded = SetupFacts & { brands: BrandDoc[]; form: ReceivingForm };
type Sub = 'platforms' | 'history' | 'receiving' | 'status';
const SUBS: readonly Sub[] = ['platforms', 'history', 'receiving', 'status'];

async function loadTab(): Promise<Loaded> {
  const read = await readSettings(['intake.enabled', 'intake.bridge', 'intake.venueMap', 'intake.autoAccept', 'intake.acceptWindowMinutes', 'intake.acceptWindowByPlatform', 'intake.notCollectedAfterMinutes', 'intake.chimes', 'brands']);
  const enrolled = await commands.secretIsSet({ key: 'intake_device' }).then((a) => a.status === 'ok' && a.data === true, () => false);
  const baseUrl = read['intake.bridge']?.baseUrl?.trim() || null;
  return {
    enabled: read['intake.enabled'] === true,
    enrolled,
    baseUrl,
    venueMap: (read['intake.venueMap'] ?? []).map((e) => ({ bridgeVenueId: e.bridgeVenueId, brands: [...e.brands], fallbackBrand: e.fallbackBrand })),
    brands: read.brands ?? [],
    form: receivingForm({
      autoAccept: read['intake.autoAccept'], acceptWindowMinutes: read['intake.acceptWindowMinutes'],
      acceptWindowByPlatform: read['intake.acceptWindowByPlatform'], notCollected: read['intake.notCollectedAfterMinutes'], chimes: read['intake.chimes'],
    }),
  };
}

function signedIn(): string {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate(`${S}sign_in`));
  return staff.id;
}

// A stored address other than the hosted bridge's shows as a custom one.
const openingDraft = (stored: string | null): ConnectDraft =>
  (stored && stored !== DEFAULT_BRIDGE_URL ? { key: '', custom: true, address: stored } : { key: '', custom: false, address: '' });
const useBoard = (): IntakeBoard => useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
const say = (tone: 'success' | 'error' | 'info', title: string) => showToast({ tone, title, detail: null });

export function DeliveryTab({ master }: { master: boolean }) {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [panelOpen, setPanelOpen] = useState(false);
  const [draft, setDraft] = useState<ConnectDraft>({ key: '', custom: false, address: '' });
  const [unlocked, setUnlocked] = useState<(Unlocked & { baseUrl: string }) | null>(null);
  const [choices, setChoices] = useState<Record<string, VenueChoice>>({});
  const [forgetting, setForgetting] = useState<number | null>(null);
  const load = () => {
    setFailed(null);
    loadTab().then(setLoaded, (failure: unknown) => setFailed(failureMessage(failure)));
  };
  useEffect(load, []);
  if (failed !== null) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={failed || null} onRetry={load} />;
  if (!loaded) return <p role="status">{t('common.loading')}</p>;

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      say('error', failureMessage(failure));
    } finally {
      setBusy(false);
    }
  };
  const showVenues = (found: Unlocked, baseUrl: string) => {
    const next: Record<string, VenueChoice> = {};
    for (const v of found.venues) {
      const first = 'listings' in v.inspection ? v.inspection.listings[0]?.venueName ?? null : null;
      next[v.venueId] = initialChoice(loaded.venueMap, v.venueId, proposedBrand(loaded.brands, v.name ?? first));
    }
    setChoices(next);
    setUnlocked({ ...found, baseUrl });
    setPanelOpen(false);
  };
  const onEnrol = () => {
    // A custom address is checked before anything is sent.
    let baseUrl = DEFAULT_BRIDGE_URL;
    if (draft.custom) {
      const checked = checkBridgeAddress(draft.address);
      if (!checked.ok) return say('error', addressProblem(t, draft.address) ?? '');
      baseUrl = checked.url;
    }
    void run(async () => {
      const actor = signedIn();
      const enrolled = await enrol(actor, baseUrl, draft.key.trim(), loaded.venueMap.length > 0, t(`${S}enrol_failed`));
      setDraft((d) => ({ ...d, key: '' }));
      const venues = await inspectVenues(baseUrl, enrolled.venues, false);
      setLoaded((l) => (l ? { ...l, enrolled: true, baseUrl: l.venueMap.length > 0 ? l.baseUrl : baseUrl } : l));
      showVenues({ locationId: enrolled.locationId, venues }, baseUrl);
    });
  };
  const onVenues = () => void run(async () => {
    const baseUrl = loaded.baseUrl;
    if (!baseUrl) return;
    try {
      showVenues({ locationId: null, venues: await inspectVenues(baseUrl, [], true) }, baseUrl);
    } catch {
      throw new Error(t(`${S}site_failed`));
    }
  });
  // The Platforms tab's refresh reads the listings again and asks the site for venues not mapped yet;
  // only such a venue opens the assignment (with the mapped ones, so that their brands are kept).
  const onRefresh = () => void run(async () => {
    void listingsLink()?.reread().catch(() => undefined);
    const baseUrl = loaded.baseUrl;
    if (!baseUrl) return;
    let venues: Unlocked['venues'];
    try {
      venues = await inspectVenues(baseUrl, [], true);
    } catch {
      throw new Error(t(`${S}site_failed`));
    }
    if (unmappedAmong(venues, loaded.venueMap)) showVenues({ locationId: null, venues }, baseUrl);
  });
  const onStart = () => void run(async () => {
    if (!unlocked) return;
    const map = connectedMap(loaded.venueMap, unlocked.venues.map((v) => v.venueId), choices);
    await connect(signedIn(), unlocked.baseUrl, map);
    setUnlocked(null);
    say('success', t(`${S}turned_on`));
    load();
  });
  const onResume = () => void run(async () => {
    await switchIntake(signedIn(), true);
    say('success', t(`${S}turned_on`));
    load();
  });
  const onTurnOff = () => void run(async () => {
    await switchIntake(signedIn(), false);
    say('info', t(`${S}turned_off`));
    load();
  });
  const askForget = () => void run(async () => setForgetting((await waitingOrders()).length));
  const onForget = () => void run(async () => {
    setForgetting(null);
    try {
      await forget(signedIn());
    } catch (failure) {
      if (failure instanceof NothingDisconnected) throw new Error(t(`${S}forget_blocked`));
      throw failure;
    }
    say('success', t(`${S}forgotten`));
    load();
  });

  const forgetDialog = forgetting === null ? null : (
    <TillDialog title={t(`${S}forget_title`)} onClose={() => setForgetting(null)} cancel
      footer={<button type="button" className="till-button" onClick={onForget}>{t(`${S}forget_do`)}</button>}>
      {forgetting > 0 ? <p>{t(`${S}forget_waiting`, { count: forgetting })}</p> : null}
      <p>{t(`${S}forget_keeps`)}</p>
    </TillDialog>
  );

  const setup = (
    <SetupScreen facts={loaded} master={master} brands={loaded.brands} busy={busy} panelOpen={panelOpen} draft={draft} unlocked={unlocked} choices={choices}
      onDraft={setDraft} onOpenPanel={() => { setPanelOpen(true); setDraft(openingDraft(loaded.baseUrl)); }} onClosePanel={() => { setPanelOpen(false); setDraft({ key: '', custom: false, address: '' }); }}
      onEnrol={onEnrol} onVenues={onVenues} onChoice={(venue, c) => setChoices((all) => ({ ...all, [venue]: c }))} onStart={onStart}
      onCancelVenues={() => { setUnlocked(null); setChoices({}); setPanelOpen(false); }} onResume={onResume} onForget={askForget} />
  );
  if (!master) {
    // Elsewhere than the master the tab only explains: the setup screen without its controls
    // (what online orders do, in the offer state), else the note that the connection runs there.
    if (showsSetup(loaded, false)) return setup;
    return (
      <div className="online-setup">
        <SetupHeader headline="other" />
        <p role="note">{t(`${S}runs_on_master`)}</p>
        <p role="note">{t(`${S}master_only`)}</p>
      </div>
    );
  }
  if (showsSetup(loaded, unlocked !== null)) {
    return (
      <>
        {setup}
        {forgetDialog}
      </>
    );
  }
  return (
    <>
      <RunningTab loaded={loaded} busy={busy} onSaved={load} onRefresh={onRefresh} onTurnOff={onTurnOff} onForget={askForget} />
      {forgetDialog}
    </>
  );
}

function RunningTab({ loaded, busy, onSaved, onRefresh, onTurnOff, onForget }: {
  loaded: Loaded; busy: boolean; onSaved: () => void; onRefresh: () => void; onTurnOff: () => void; onForget: () => void;
}) {
  const { t } = useT();
  // A caller may open the tab on a sub-tab by naming it in the navigation state (`sub`).
  const asked = member(useLocation().state, 'sub');
  const [sub, setSub] = useState<Sub>(() => SUBS.find((s) => s === asked) ?? 'platforms');
  const [form, setForm] = useState(loaded.form);
  const [rows, setRows] = useState<MapRow[]>([...loaded.venueMap]);
  const board = useBoard();
  // A save settles what was typed (a negative window becomes 8): the form shows what was stored,
  // except what was changed after the save, while it was being read back: that edit is kept.
  const applied = useRef(loaded);
  const sent = useRef<{ form: ReceivingForm; rows: MapRow[] } | null>(null);
  useEffect(() => {
    if (applied.current === loaded) return;
    applied.current = loaded;
    const was = sent.current;
    sent.current = null;
    setForm((now) => (was ? editedSince(now, was.form, loaded.form) : loaded.form));
    setRows((now) => (was && JSON.stringify(now) !== JSON.stringify(was.rows) ? now : [...loaded.venueMap]));
  }, [loaded]);
  const dirty = JSON.stringify(form) !== JSON.stringify(loaded.form) || JSON.stringify(rows) !== JSON.stringify(loaded.venueMap);
  useSettingsSection('delivery', {
    isDirty: dirty,
    problems: [],
    reset: () => {
      setForm(loaded.form);
      setRows([...loaded.venueMap]);
    },
    submit: async () => {
      if (refusesSave(loaded, rows, (v) => board.streams[v] === 'out_of_scope')) throw new Error(t(`${S}needs_mapping`));
      const { kept, dropped } = splitMapRows(rows);
      if (dropped.length > 0) say('info', t(`${S}rows_dropped`, { venues: dropped.join(', ') }));
      const mapChanged = JSON.stringify(rows) !== JSON.stringify(loaded.venueMap);
      const entries = receivingWrite(form);
      const map = kept.map((r) => ({ bridgeVenueId: r.bridgeVenueId, brands: [...r.brands], fallbackBrand: r.fallbackBrand }));
      sent.current = { form, rows };
      try {
        await writeSettingEntries(signedIn(), mapChanged ? [...entries, ['intake.venueMap', map]] : entries);
      } catch (failure) {
        sent.current = null;
        throw failure;
      }
      onSaved();
    },
  }, { label: t('corvanto.settings_nav.delivery') });
  const listings = loaded.venueMap.flatMap((e) => {
    const read = board.listings[e.bridgeVenueId];
    return read && 'platforms' in read ? read.platforms.map((l) => ({ venue: e, listing: l })) : [];
  });
  return (
    <div className="online-setup">
      <div className="settings-inner" role="tablist" aria-label={t('corvanto.settings_nav.delivery')}>
        {SUBS.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={sub === id} className={sub === id ? 'settings-inner__tab is-chosen' : 'settings-inner__tab'} onClick={() => setSub(id)}>
            {t(`${S}tab_${id}`)}
          </button>
        ))}
      </div>
      {sub === 'platforms' ? <Platforms listings={listings} board={board} busy={busy} onRefresh={onRefresh} />
        : sub === 'history' ? <HistoryTab venues={historyVenues(loaded.venueMap.map((e) => e.bridgeVenueId), board)} />
        : sub === 'receiving' ? <Receiving form={form} onForm={setForm} listings={listings.map((l) => ({ venueId: l.venue.bridgeVenueId, listing: l.listing }))} />
        : <Connection loaded={loaded} rows={rows} onRows={setRows} board={board} busy={busy} onTurnOff={onTurnOff} onForget={onForget} />}
    </div>
  );
}

/** The stored form, with each part changed since `sent` was saved taken from `now`. */
function editedSince(now: ReceivingForm, sent: ReceivingForm, stored: ReceivingForm): ReceivingForm {
  const part = <K extends keyof ReceivingForm>(key: K): ReceivingForm[K] =>
    (JSON.stringify(now[key]) !== JSON.stringify(sent[key]) ? now[key] : stored[key]);
  return {
    autoAccept: part('autoAccept'), prep: part('prep'), listings: part('listings'), acceptWindow: part('acceptWindow'),
    byPlatform: part('byPlatform'), notCollected: part('notCollected'), chimes: part('chimes'),
  };
}

type Row = { venue: VenueEntry; listing: Listing };
const MODES: readonly ListingAccept['mode'][] = ['venue', 'on', 'off'];

function Platforms({ listings, board, busy, onRefresh }: { listings: Row[]; board: IntakeBoard; busy: boolean; onRefresh: () => void }) {
  const { t } = useT();
  return (
    <section role="region" className="settings-block" aria-label={t(`${S}tab_platforms`)}>
      {listings.length === 0 ? <p>{t(`${S}no_listings`)}</p> : (
        <PlatformRows listings={listings} board={board} />
      )}
      <button type="button" className="till-button till-button--outline" disabled={busy} onClick={onRefresh}>{t('common.refresh')}</button>
    </section>
  );
}

function NumberField({ label, value, onValue, placeholder }: { label: string; value: string; onValue: (v: string) => void; placeholder?: string }) {
  return <input type="text" inputMode="numeric" className="online-setup__number" aria-label={label} value={value} placeholder={placeholder} onChange={(e) => onValue(typedNumber(e.target.value))} />;
}

/** A number of minutes typed inside its sentence: "<lead> [field] <unit>". */
function MinutesRow({ lead, label = lead, unit, value, onValue }: { lead: string; label?: string; unit: string; value: string; onValue: (v: string) => void }) {
  return (
    <div className="settings-row">
      <span>{lead} <NumberField label={label} value={value} onValue={onValue} /> {unit}</span>
    </div>
  );
}

function Receiving({ form, onForm, listings }: { form: ReceivingForm; onForm: (f: ReceivingForm) => void; listings: { venueId: string; listing: Listing }[] }) {
  const { t } = useT();
  const platforms = [...new Set([...listings.map((l) => l.listing.platform), ...Object.keys(form.byPlatform)])];
  const venueWord = form.autoAccept ? t(`${S}as_venue_yes`) : t(`${S}as_venue_no`);
  return (
    <>
      <section role="region" className="settings-block" aria-label={t(`${S}accepting_title`)}>
        <h3 className="settings-block__title">{t(`${S}accepting_title`)}</h3>
        <div className="settings-row">
          <label><input type="checkbox" checked={form.autoAccept} onChange={(e) => onForm({ ...form, autoAccept: e.target.checked })} /> {t(`${S}auto_accept_with`)}</label>
          <span><NumberField label={t(`${S}min_prep`)} value={form.prep} onValue={(prep) => onForm({ ...form, prep })} /> {t(`${S}min_prep`)}</span>
        </div>
        {listings.map(({ venueId, listing }) => {
          const key = listingKey(venueId, listing.platform);
          const entry = form.listings[key] ?? { mode: 'venue' as const, prep: '' };
          const name = `${platformLabel(listing.platform)} ${listing.venueName ?? venueId}`;
          const set = (next: Partial<typeof entry>) => onForm({ ...form, listings: { ...form.listings, [key]: { ...entry, ...next } } });
          return (
            <div key={key} className="settings-row">
              <span>{name} · {t(`${S}listing_${listing.venueType}`)}</span>
              <select aria-label={`${t(`${S}accepts_by_itself`)} ${name}`} value={entry.mode} onChange={(e) => set({ mode: MODES.find((m) => m === e.target.value) ?? 'venue' })}>
                <option value="venue">{venueWord}</option>
                <option value="on">{t(`${S}accepts_yes`)}</option>
                <option value="off">{t(`${S}accepts_no`)}</option>
              </select>
              {entry.mode === 'on' ? <NumberField label={`${t(`${S}min_prep`)} ${name}`} value={entry.prep} placeholder={form.prep} onValue={(prep) => set({ prep })} /> : null}
            </div>
          );
        })}
      </section>
      <section role="region" className="settings-block" aria-label={t(`${S}window_title`)}>
        <h3 className="settings-block__title">{t(`${S}window_title`)}</h3>
        <MinutesRow lead={t(`${S}window_lead`)} unit={t(`${S}window_unit`)} value={form.acceptWindow} onValue={(acceptWindow) => onForm({ ...form, acceptWindow })} />
        {platforms.map((p) => (
          <MinutesRow key={p} lead={platformLabel(p)} label={`${t(`${S}window_lead`)} ${platformLabel(p)}`} unit={t(`${S}window_platform_unit`)}
            value={form.byPlatform[p] ?? ''} onValue={(v) => onForm({ ...form, byPlatform: { ...form.byPlatform, [p]: v } })} />
        ))}
      </section>
      <section role="region" className="settings-block" aria-label={t(`${S}handover_title`)}>
        <h3 className="settings-block__title">{t(`${S}handover_title`)}</h3>
        <MinutesRow lead={t(`${S}handover_lead`)} unit={t(`${S}handover_unit`)} value={form.notCollected} onValue={(notCollected) => onForm({ ...form, notCollected })} />
      </section>
      <ChimesBlock chimes={form.chimes} onChimes={(chimes) => onForm({ ...form, chimes })} />
    </>
  );
}

type Probe = { contract: string | null | undefined; rejected: boolean; org: string | null; location: string | null };

function Connection({ loaded, rows, onRows, board, busy, onTurnOff, onForget }: {
  loaded: Loaded; rows: MapRow[]; onRows: (rows: MapRow[]) => void; board: IntakeBoard; busy: boolean; onTurnOff: () => void; onForget: () => void;
}) {
  const { t } = useT();
  const [probe, setProbe] = useState<Probe | null>(null);
  useEffect(() => {
    let live = true;
    const baseUrl = loaded.baseUrl;
    if (!baseUrl) return;
    void (async () => {
      const contract = await new BridgeClient(baseUrl, '').health().then((h) => h.contractVersion ?? null, () => undefined);
      // The token probe: a credential the bridge refuses shows here even before a stream tried it.
      const token = await commands.intakeSession().then((a) => (a.status === 'ok' ? a.data : null), () => null);
      const rejected = token !== null && !token.session && (token.status === 401 || token.status === 403);
      if (live) setProbe({ contract, rejected, ...probedNames(token?.session) });
    })();
    return () => {
      live = false;
    };
  }, [loaded.baseUrl]);
  const streams = loaded.venueMap.filter((e) => board.streams[e.bridgeVenueId] !== undefined || board.expected !== null).map((e) => {
    const read = board.listings[e.bridgeVenueId];
    const first = read && 'platforms' in read ? read.platforms[0]?.venueName : undefined;
    return { venueId: e.bridgeVenueId, label: first || e.brands.join(', '), state: board.streams[e.bridgeVenueId] ?? null };
  });
  const issues = healthIssues({ ...loaded, credentialRejected: board.credentialRejected || probe?.rejected === true, streams });
  const issueText = (kind: string, venues?: string[]) => t(`${S}issue_${kind}`, { venues: venues?.join(', ') ?? '', brands: venues?.join(', ') ?? '' });
  const verdict = probe ? contractVerdict(probe.contract) : null;
  const custom = loaded.baseUrl !== null && loaded.baseUrl !== DEFAULT_BRIDGE_URL;
  return (
    <>
      <section role="region" className="settings-block" aria-label={t(`${S}health_title`)}>
        <h3 className="settings-block__title">{t(`${S}health_title`)}</h3>
        {issues.length === 0 ? <p role="status">{t(`${S}health_ok`)}</p> : issues.map((i) => (
          <p key={i.kind} role={i.severity === 'error' ? 'alert' : 'status'} className={`online-setup__issue online-setup__issue--${i.severity}`}>{issueText(i.kind, i.venues)}</p>
        ))}
      </section>
      <section role="region" className="settings-block" aria-label={t(`${S}streams_title`)}>
        <h3 className="settings-block__title">{t(`${S}streams_title`)}</h3>
        <ul>{streams.map((s) => <li key={s.venueId}>{s.label}: {t(`${S}stream_${s.state ?? 'connecting'}`)}</li>)}</ul>
        {/* The probe's names join the contract's line, so that nothing below moves when it answers. */}
        <p>
          {t(`${S}contract`, { terminal: TERMINAL_CONTRACT, bridge: probe?.contract ?? t(`${S}contract_silent`) })}
          {probe?.org ? ` · ${t(`${S}organisation`, { name: probe.org })}` : ''}
          {probe?.location ? ` · ${t(`${S}site`, { location: probe.location })}` : ''}
        </p>
        {verdict === 'bridge_newer' ? <p role="status">{t(`${S}contract_newer`)}</p> : verdict === 'bridge_older' ? <p role="status">{t(`${S}contract_older`)}</p> : null}
        <p>{custom ? t(`${S}address_custom`, { address: loaded.baseUrl }) : t(`${S}address_default`, { bridge: DEFAULT_BRIDGE_NAME })}</p>
      </section>
      <section role="region" className="settings-block" aria-label={t(`${S}mapping_title`)}>
        <h3 className="settings-block__title">{t(`${S}mapping_title`)}</h3>
        {rows.map((row, index) => (
          <MapRowEditor key={row.bridgeVenueId} row={row} brands={loaded.brands} title={venueTitle({ venueId: row.bridgeVenueId, name: null, inspection: (() => {
            const read = board.listings[row.bridgeVenueId];
            return read && 'platforms' in read ? { listings: read.platforms } : { error: '' };
          })() })} onRow={(next) => onRows(rows.map((r, i) => (i === index ? next : r)))} />
        ))}
      </section>
      <div className="online-setup__actions">
        <button type="button" className="till-button till-button--outline" disabled={busy} onClick={onTurnOff}>{t(`${S}turn_off`)}</button>
        <button type="button" className="till-button till-button--outline" disabled={busy} onClick={onForget}>{t(`${S}forget`)}</button>
      </div>
    </>
  );
}

function MapRowEditor({ row, brands, title, onRow }: { row: MapRow; brands: readonly BrandDoc[]; title: string; onRow: (r: MapRow) => void }) {
  const { t } = useT();
  const toggle = (slug: string, on: boolean) => {
    const next = on ? [...row.brands, slug] : row.brands.filter((b) => b !== slug);
    onRow({ ...row, brands: next, fallbackBrand: next.includes(row.fallbackBrand) ? row.fallbackBrand : next[0] ?? '' });
  };
  return (
    <fieldset className="settings-block">
      <legend>{title}</legend>
      {brands.map((b) => (
        <label key={b.slug} className="settings-row">
          <input type="checkbox" checked={row.brands.includes(b.slug)} onChange={(e) => toggle(b.slug, e.target.checked)} />
          <span>{b.name ?? b.slug}</span>
        </label>
      ))}
      <label className="settings-row">
        <span>{t(`${S}fallback_label`)}</span>
        <select aria-label={`${t(`${S}fallback_label`)} ${title}`} value={row.fallbackBrand} onChange={(e) => onRow({ ...row, fallbackBrand: e.target.value })}>
          <option value="">—</option>
          {row.brands.map((slug) => <option key={slug} value={slug}>{brands.find((b) => b.slug === slug)?.name ?? slug}</option>)}
        </select>
      </label>
    </fieldset>
  );
}
