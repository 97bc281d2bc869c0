// The settings page: which tab is open and how one is reached (a deep link, the board, the
// search), the save bar at its foot and the guard that keeps unsaved edits from being walked away
// from.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { isObject, member } from '../platform/guards';
import { loadPreferences, updatePreferences } from '../platform/preferences';
import { readSettingTextOrNull } from '../platform/settings';
import { useVenueSettings } from '../platform/venue-settings';
import { holdsAnyPermission, permissionsKnown, useStaffState } from '../staff/state';
import { NotAvailable } from '../ui/NotAvailable';
import { AboutTab } from './AboutTab';
import { AppearanceTab } from './AppearanceTab';
import { BusinessTab } from './BusinessTab';
import { ChargesTab } from './ChargesTab';
import { FormatsTab } from './FormatsTab';
import { HoursTab } from './HoursTab';
import { MODULES, moduleState } from './modules';
import { ModulesTab } from './ModulesTab';
import { moduleHiddenPages, settingsBoard, type NavGroup } from './navigation';
import { PaymentsTab } from './PaymentsTab';
import { PreferencesTab } from './PreferencesTab';
import { SaveBar, UnsavedChangesDialog, type LeaveAnswer } from './SaveBar';
import { anyDirty, sectionStore } from './sections';
import { flashSettingsField, SettingsSearch } from './SettingsSearch';
import { landing, navigationFor, unalias } from './tabs';
import './settings.css';

/** What a tab is handed: whether this is the master, and the settings pages the person may open. */
export type TabProps = { master: boolean; pages: ReadonlySet<string> };

const PANELS: Readonly<Record<string, (props: TabProps) => ReactNode>> = {
  device: (p) => <PreferencesTab master={p.master} />,
  about: (p) => <AboutTab master={p.master} />,
  appearance: (p) => <AppearanceTab master={p.master} />,
  locale: () => <FormatsTab />,
  charges: () => <ChargesTab />,
  modules: (p) => <ModulesTab pages={p.pages} />,
  payments: () => <PaymentsTab />,
  identity: () => <BusinessTab />,
  hours: () => <HoursTab />,
};

type Asked = { tab: string | null; highlight: boolean };
function askedOf(state: unknown): Asked {
  const tab = member(state, 'tab');
  return { tab: typeof tab === 'string' && tab !== '' ? unalias(tab) : null, highlight: isObject(state) && state.highlight === true };
}

async function readModuleStates(): Promise<Record<string, boolean | null>> {
  const keys = ['floor.enabled', 'stations.enabled', 'kds.enabled', 'timeclock.enabled', 'packaging.enabled'];
  const texts = new Map(await Promise.all(keys.map(async (key) => [key, await readSettingTextOrNull(key)] as const)));
  return Object.fromEntries(MODULES.map((m) => [m.id, moduleState(m.id, (key) => texts.get(key) ?? null)]));
}

function Board({ groups, onOpen }: { groups: NavGroup[]; onOpen: (tab: string) => void }) {
  const { t } = useT();
  return (
    <div className="settings-board" role="navigation" aria-label={t('corvanto.settings_page.board')}>
      {groups.filter((g) => g.items.length > 0).map((group) => (
        <section key={group.label} className="settings-board__group">
          <h2 className="settings-board__caption">{group.label}</h2>
          <div className="settings-board__cards">
            {group.items.map((item) => (
              <button key={item.id} type="button" className="settings-card" aria-labelledby={`settings-card-${item.id}`} onClick={() => onOpen(item.id)}>
                <span className="settings-card__icon" aria-hidden="true">{item.label.slice(0, 1)}</span>
                <span className="settings-card__label" id={`settings-card-${item.id}`}>{item.label}</span>
                <span className="settings-card__hint">{item.hint}</span>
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
  const pages = useMemo(() => new Set(nav.permitted.flatMap((g) => g.items.map((i) => i.id))), [nav]);

  const [tab, setTab] = useState<string>(() => askedOf(location.state).tab ?? 'home');
  const [waiting, setWaiting] = useState<string | null>(null);
  // A tab asked for with a highlight flashes once, also when it is the one the page opens on.
  const [flash, setFlash] = useState(() => (askedOf(location.state).highlight ? 1 : 0));
  const [field, setField] = useState<{ label: string; n: number } | null>(null);
  const area = useRef<HTMLDivElement>(null);
  const known = permissionsKnown(staff);
  const landed = known ? landing(nav, tab) : null;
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

  const open = (target: string, options: { highlight?: boolean; field?: string } = {}) => {
    if (target !== shownTab && anyDirty()) {
      setWaiting(target);
      return;
    }
    setTab(target);
    if (target !== 'home') void updatePreferences({ pages: { settings: { lastPage: target } } }).catch(() => undefined);
    if (options.highlight) setFlash((n) => n + 1);
    if (options.field) setField({ label: options.field, n: Date.now() });
    navigate('/settings', { state: { tab: target }, replace: target === 'home' });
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
  return (
    <div className="settings-page">
      <header className="settings-page__header">
        {onTab || notInBuild ? (
          <button type="button" className="button-outline settings-page__back" onClick={() => open('home')}>
            {t('corvanto.settings_page.all_settings')}
          </button>
        ) : null}
        <h1 className="settings-page__title">{label ?? t('corvanto.settings_page.title')}</h1>
        <SettingsSearch groups={board} hidden={hidden} onOpen={(page, found) => open(page, { highlight: true, ...(found ? { field: found } : {}) })} />
      </header>
      <div className="settings-page__body" ref={area}>
        {landed === null || states === null ? null : notInBuild ? (
          <NotAvailable surface="corvanto.settings_page.not_in_build" />
        ) : shownTab === 'home' ? (
          <Board groups={board} onOpen={(id) => open(id)} />
        ) : panel ? (
          <div className="settings-tab" key={shownTab}>{panel({ master, pages })}</div>
        ) : (
          <NotAvailable surface="corvanto.settings_page.not_in_build" />
        )}
      </div>
      <SaveBar />
      <UnsavedChangesDialog open={waiting !== null} onResolve={resolve} />
    </div>
  );
}
