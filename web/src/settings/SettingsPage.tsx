// The settings page: which tab is open and how one is reached (a deep link, the board, the
// search), the save bar at its foot and the guard that keeps unsaved edits from being walked away
// from.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { readSettings } from '../platform/client';
import { isObject, member } from '../platform/guards';
import { loadPreferences, updatePreferences } from '../platform/preferences';
import { useVenueSettings } from '../platform/venue-settings';
import { holdsAnyPermission, permissionsKnown, useStaffState } from '../staff/state';
import { NotAvailable } from '../ui/NotAvailable';
import { AGENT_TABS } from '../agent';
import { B2B_TABS } from '../b2b';
import { CAMERAS_TABS } from '../cameras';
import { CUSTOMERS_TABS } from '../customers';
import { DELIVERY_TABS } from '../delivery';
import { EMAIL_TABS } from '../email';
import { FISCAL_TABS } from '../fiscal';
import { INVENTORY_TABS } from '../inventory';
import { KIOSK_TABS } from '../kiosk';
import { LOYALTY_TABS } from '../loyalty';
import { PREORDERS_TABS } from '../preorders';
import { PRINTERS_TABS } from '../printers';
import { PURCHASING_TABS } from '../purchasing';
import { RESERVATIONS_TABS } from '../reservations';
import { SCALE_TABS } from '../scale';
import { SCANNING_TABS } from '../scanning';
import { SHELF_LABELS_TABS } from '../shelf-labels';
import { SUPPLY_TABS } from '../supply';
import { AboutTab } from './AboutTab';
import { AppearanceTab } from './AppearanceTab';
import { BusinessTab } from './BusinessTab';
import { CatalogTab } from './catalog/CatalogTab';
import { DEVICES_TABS } from '../devices';
import { ChargesTab } from './ChargesTab';
import { FormatsTab } from './FormatsTab';
import { HoursTab } from './HoursTab';
import { compactCardRem, effectiveMode, ManagedMark, ModulesButton, NavModeSwitch, RailNav, rootPixels, useNavMode, useWideEnough, widestWords, type NavMode } from './layouts';
import { moduleStates, SETTING_READS } from './modules';
import { ModulesTab, warmModulesTab } from './ModulesTab';
import { moduleHiddenPages, readOnlyFor, settingsBoard, type NavGroup } from './navigation';
import { PaymentsTab } from './PaymentsTab';
import { PreferencesTab } from './PreferencesTab';
import { backofficeTabs } from '../backoffice';
import { SaveBar, UnsavedChangesDialog, type LeaveAnswer } from './SaveBar';
import { BackupTab } from './backup/BackupTab';
import { DataTab } from './data/DataTab';
import { SETUP_PANELS } from './setup-panels';
import { anyDirty, sectionStore } from '../ui/settings-sections';
import { flashSettingsField, SettingsSearch } from './SettingsSearch';
import { firstTab, landing, navigationFor, unalias } from './tabs';
import { keptIdentity, ManagedGate, MANAGED_TABS } from './managed';
import { readManaged } from '../platform/backoffice-client';
import './settings.css';

/** What a tab is handed: whether this is the master, the pages on the person's board (also those of modules that are off), and a way to open another. */
export type TabProps = { master: boolean; pages: ReadonlySet<string>; open: (tab: string) => void; managed: boolean | null; readOnly: boolean };

// Tabs whose reads start with the tap that opens them, ahead of their mount: the page changes once
// they are in, so the tab comes in whole in one frame, or after HOLD_MS at most if they are slow.
const WARM_TABS: Readonly<Record<string, () => Promise<unknown>>> = { modules: warmModulesTab };
const HOLD_MS = 250;

const PANELS: Readonly<Record<string, (props: TabProps) => ReactNode>> = {
  device: (p) => <PreferencesTab master={p.master} />,
  about: (p) => <AboutTab master={p.master} />,
  appearance: (p) => <AppearanceTab master={p.master} managed={p.managed} />,
  locale: () => <FormatsTab />,
  charges: () => <ChargesTab />,
  modules: (p) => <ModulesTab pages={p.pages} onOpen={p.open} />,
  payments: () => <PaymentsTab />,
  identity: (p) => (p.managed === null ? null : <BusinessTab managed={p.managed} />),
  hours: (p) => (p.managed === null ? null : <HoursTab managed={p.managed} />),
  catalog: (p) => (p.managed === null ? null : <CatalogTab managed={p.managed} />),
  ...INVENTORY_TABS,
  ...SETUP_PANELS,
  // The tabs that live with their features.
  ...PRINTERS_TABS,
  ...AGENT_TABS,
  ...B2B_TABS,
  ...CAMERAS_TABS,
  ...CUSTOMERS_TABS,
  ...DELIVERY_TABS,
  ...EMAIL_TABS,
  ...FISCAL_TABS,
  ...KIOSK_TABS,
  ...LOYALTY_TABS,
  ...PREORDERS_TABS,
  ...PURCHASING_TABS,
  ...RESERVATIONS_TABS,
  ...SCALE_TABS,
  ...SCANNING_TABS,
  ...SHELF_LABELS_TABS,
  ...SUPPLY_TABS,
  ...DEVICES_TABS,
  data: (p) => <DataTab master={p.master} />,
  backup: (p) => <BackupTab master={p.master} />,
  ...backofficeTabs(keptIdentity),
};

type Asked = { tab: string | null; highlight: boolean };
function askedOf(state: unknown): Asked {
  const tab = member(state, 'tab');
  return { tab: typeof tab === 'string' && tab !== '' ? unalias(tab) : null, highlight: isObject(state) && state.highlight === true };
}

async function readModuleStates(): Promise<Record<string, boolean | null>> {
  // The stock tabs stay on the board while their module is off: each is where it is switched on.
  const { floor, packaging, timeclock, stations } = moduleStates({ settings: await readSettings(SETTING_READS).catch(() => null), lan: null });
  return { floor: floor ?? null, packaging: packaging ?? null, timeclock: timeclock ?? null, stations: stations ?? null };
}

function Board({ groups, onOpen, compact, managed }: { groups: NavGroup[]; onOpen: (tab: string) => void; compact: boolean; managed: ReadonlySet<string> }) {
  const { t } = useT();
  const board = useRef<HTMLDivElement>(null);
  // Compact cards share one width, wide enough for the longest word of any label.
  useLayoutEffect(() => {
    const el = board.current;
    if (!el) return;
    if (!compact) {
      el.style.removeProperty('--settings-card-width');
      return;
    }
    const measure = () => {
      const label = el.querySelector('.settings-card__label');
      if (!label) return;
      const words = widestWords(groups.flatMap((g) => g.items.map((i) => i.label)), getComputedStyle(label).font);
      el.style.setProperty('--settings-card-width', `${compactCardRem(words, rootPixels())}rem`);
    };
    measure();
    void document.fonts?.ready.then(measure);
  }, [compact, groups]);
  return (
    <div ref={board} className={compact ? 'settings-board settings-board--compact' : 'settings-board'} role="navigation" aria-label={t('corvanto.settings_page.board')}
>
      {groups.filter((g) => g.items.length > 0).map((group) => (
        <section key={group.label} className="settings-board__group">
          <h2 className="settings-board__caption">{group.label}</h2>
          <div className="settings-board__cards">
            {group.items.map((item) => (
              <button key={item.id} type="button" className="settings-card" aria-labelledby={`settings-card-${item.id}`} onClick={() => onOpen(item.id)}>
                <span className="settings-card__icon" aria-hidden="true">{item.label.slice(0, 1)}</span>
                <span className="settings-card__label" id={`settings-card-${item.id}`} title={compact ? item.label : undefined}>{item.label}</span>
                {compact ? null : <span className="settings-card__hint">{item.hint}</span>}
                {managed.has(item.id) ? <ManagedMark /> : null}
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

export function SettingsPage({ role }: { role: string }) {
  const { t, language } = useT();
  const staff = useStaffState();
  const master = role === 'master';
  const location = useLocation();
  const navigate = useNavigate();
  const nav = useMemo(() => navigationFor((opens) => holdsAnyPermission([...opens], staff), master, t), [staff, master, language]);
  const states = useVenueSettings(readModuleStates, null);
  const hidden = useMemo(() => (states ? moduleHiddenPages(states) : new Set<string>()), [states]);
  const board = useMemo(() => settingsBoard(nav.board, hidden), [nav, hidden]);
  const pages = useMemo(() => new Set(nav.board.flatMap((g) => g.items.map((i) => i.id))), [nav]);

  const [tab, setTab] = useState<string>(() => askedOf(location.state).tab ?? 'home');
  const [waiting, setWaiting] = useState<string | null>(null);
  // A tab asked for with a highlight flashes once, also when it is the one the page opens on.
  const [flash, setFlash] = useState(() => (askedOf(location.state).highlight ? 1 : 0));
  const [field, setField] = useState<{ label: string; n: number } | null>(null);
  const area = useRef<HTMLDivElement>(null);
  const page = useRef<HTMLDivElement>(null);
  const [stored, storeMode] = useNavMode();
  const wide = useWideEnough(page, 40);
  const mode = effectiveMode(stored, wide);
  const rail = mode === 'rail';
  const known = permissionsKnown(staff);
  // The pages the back office owns carry its mark on the board and the rail while it manages the venue.
  const [managedPages, setManagedPages] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => {
    let live = true;
    void readManaged().then((managed) => live && setManagedPages(managed === true ? MANAGED_TABS : new Set()));
    return () => {
      live = false;
    };
  }, [tab]);
  // The list rail has no home: it opens on the first tab.
  const landed = known ? landing(nav, rail && tab === 'home' ? firstTab(nav.board) : tab) : null;
  const shownTab = landed === null ? null : 'tab' in landed ? landed.tab : null;
  const notInBuild = landed !== null && 'notInBuild' in landed;

  // Resume: once, when nothing was asked for, the page last open on this device.
  const resumed = useRef(false);
  useEffect(() => {
    if (resumed.current) return;
    resumed.current = true;
    if (askedOf(location.state).tab !== null) return;
    void loadPreferences().then((prefs) => {
      const last = prefs.pages.settings.lastPage;
      if (prefs.pages.settings.resume === true && typeof last === 'string' && last !== '') setTab(unalias(last));
    });
  }, []);

  // Every navigation to the page: a requested tab opens at once unless edits stand in its way.
  const seenKey = useRef(location.key);
  useEffect(() => {
    if (seenKey.current === location.key) return;
    seenKey.current = location.key;
    const asked = askedOf(location.state);
    if (asked.tab === null && rail) return;
    const target = asked.tab ?? 'home';
    if (target === tab || !anyDirty()) {
      setTab(target);
      if (asked.highlight) setFlash((n) => n + 1);
    } else {
      setWaiting(target);
    }
  }, [location.key]);

  useEffect(() => {
    sectionStore.setActiveTab(notInBuild ? null : shownTab === 'home' ? null : shownTab);
  }, [shownTab, notInBuild]);
  useEffect(() => () => sectionStore.setActiveTab(null), []);

  useEffect(() => {
    if (!field || !area.current) return;
    return flashSettingsField(area.current, field.label);
  }, [field]);
  useEffect(() => {
    area.current?.scrollTo?.({ top: 0 });
  }, [shownTab]);
  useEffect(() => {
    if (flash === 0) return;
    const el = area.current;
    if (!el) return;
    el.classList.remove('settings-tab--flash');
    void el.offsetWidth;
    el.classList.add('settings-tab--flash');
    const timer = window.setTimeout(() => el.classList.remove('settings-tab--flash'), 1800);
    return () => window.clearTimeout(timer);
  }, [flash]);

  // The newest tap wins over one still waiting for its tab's reads.
  const opening = useRef(0);
  const open = (target: string, options: { highlight?: boolean; field?: string } = {}) => {
    if (target !== shownTab && anyDirty()) {
      setWaiting(target);
      return;
    }
    const n = ++opening.current;
    const go = () => {
      if (opening.current !== n) return;
      setTab(target);
      if (target !== 'home') void updatePreferences({ pages: { settings: { lastPage: target } } }).catch(() => undefined);
      if (options.highlight) setFlash((k) => k + 1);
      if (options.field) setField({ label: options.field, n: Date.now() });
      navigate('/settings', { state: { tab: target }, replace: rail || target === 'home' });
    };
    const warming = target === shownTab ? undefined : WARM_TABS[target]?.();
    if (!warming) return go();
    void Promise.race([warming.catch(() => undefined), new Promise((done) => window.setTimeout(done, HOLD_MS))]).then(go);
  };
  const changeMode = (next: NavMode) => {
    storeMode(next);
    if (next !== 'rail') open('home');
  };
  const resolve = (answer: LeaveAnswer) => {
    const next = answer === 'leave' && waiting !== null ? waiting : tab;
    setWaiting(null);
    setTab(next);
    navigate('/settings', { state: { tab: next }, replace: true });
  };

  const label = shownTab && shownTab !== 'home' ? board.flatMap((g) => g.items).find((i) => i.id === shownTab)?.label : undefined;
  const onTab = shownTab !== null && shownTab !== 'home';
  const panel = shownTab ? PANELS[shownTab] : undefined;
  const modulesButton = states && board.some((g) => g.items.some((i) => i.id === 'modules')) ? (
    <ModulesButton states={states} country={null} onOpen={() => open('modules')} />
  ) : null;
  const venueWrite = holdsAnyPermission(['venue.write'], staff);
  const body = landed === null || states === null ? null : notInBuild ? (
    <NotAvailable surface="corvanto.settings_page.not_in_build" />
  ) : shownTab === 'home' ? (
    <>
      <Board groups={board} onOpen={(id) => open(id)} compact={mode === 'compact'} managed={managedPages} />
      {modulesButton ? <div className="settings-board__foot">{modulesButton}</div> : null}
    </>
  ) : panel ? (
    <ManagedGate key={shownTab} tab={shownTab ?? ''}>
      {(managed) => <div className="settings-tab">{panel({ master, pages, open: (target) => open(target), managed, readOnly: readOnlyFor(shownTab ?? '', (right) => holdsAnyPermission([right], staff)) })}</div>}
    </ManagedGate>
  ) : (
    <NotAvailable surface="corvanto.settings_page.not_in_build" />
  );
  return (
    <div className={rail ? 'settings-page settings-page--rail' : 'settings-page'} ref={page}>
      <header className="settings-page__header">
        {!rail && (onTab || notInBuild) ? (
          <button type="button" className="button-outline settings-page__back" onClick={() => open('home')}>
            {t('corvanto.settings_page.all_settings')}
          </button>
        ) : null}
        <h1 className="settings-page__title">{(!rail && label) || t('corvanto.settings_page.title')}</h1>
        <SettingsSearch groups={board} hidden={hidden} onOpen={(found, fieldLabel) => open(found, { highlight: true, ...(fieldLabel ? { field: fieldLabel } : {}) })} />
        {rail || shownTab === 'home' ? <NavModeSwitch mode={mode} offerList={wide} onChange={changeMode} /> : null}
      </header>
      {rail ? (
        <div className="settings-page__split">
          <RailNav groups={board} current={shownTab} onOpen={(id) => open(id)} ruleAboveDevice={master && venueWrite} footer={modulesButton} managed={managedPages} />
          <div className="settings-page__body" ref={area}>{body}</div>
        </div>
      ) : (
        <div className="settings-page__body" ref={area}>{body}</div>
      )}
      <SaveBar />
      <UnsavedChangesDialog open={waiting !== null} onResolve={resolve} />
    </div>
  );
}
