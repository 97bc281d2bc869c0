// The application root: reads what this window is and which device it runs on, holds the loading
// state until the chosen surface has what it needs, and renders exactly one surface.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { BrowserRouter, Navigate, Route, Routes, useLocation, useNavigate } from 'react-router-dom';

import { CrashScreen, ServiceBoundary, describeThrown, type CrashDetail } from '../crash';
import { LabelService } from '../shelf-labels/LabelService';
import { startCameraPublisher } from '../cameras/publisher';
import { DisplayMirrorBadge } from '../displays/DisplayMirror';
import { DisplayWindowRouter } from '../displays/DisplayWindowRouter';
import { UpdateWatcher } from '../update/UpdateWatcher';
import { RoleDisplayScreen } from '../displays/RoleDisplayScreen';
import { listen } from '../events';
import { refreshDateSettings } from '../format/dates';
import { refreshMoneySettings } from '../format/money';
import { commands } from '../generated/bindings';
import type { OfflineOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { applyVenueLanguage, followUiLanguage } from '../venue/language';
import { insideShell, invoke } from '../ipc';
import { KitchenDisplay } from '../kitchen/KitchenDisplay';
import { KitchenAlerts } from '../kitchen/services/KitchenAlerts';
import { LostMasterNotice } from '../notify/lost-master';
import { JoinPrompt } from '../join-prompt/JoinPrompt';
import { ImportScreen } from '../setup/ImportScreen';
import { TrainingStrip } from './training';
import { JoinScreen } from '../setup/JoinScreen';
import { LanLinkBanner, MasterOutdatedBand } from '../lan/LinkBanner';
import { Loading } from '../loading';
import { resyncNow, startCatalogPoll, startCloseServices } from '../backoffice/sync';
import { startServedSkinHandOff } from '../kiosk/skins/served-hand-off';
import { isObject, member, oneOf } from '../platform/guards';
import { servePopoutPreferences } from '../platform/preferences';
import { followVenueSkin } from '../skin/skin';
import { useFollowTheme } from '../skin/theme';
import { setTraining } from '../notify/alerts';
import { SignedIn } from '../staff/Lock';
import { SignIn } from '../staff/SignIn';
import { staffState, useStaffState } from '../staff/state';
import { store } from '../store';
import { OrderEntryScreen } from '../till/OrderEntryScreen';
import { FloorScreen } from '../floor/FloorScreen';
import { routePaths } from '../shell/routes';
import { TillShell } from '../shell/TillShell';
import { TillRoute } from '../till/TillRoute';
import { DEVICE_PAGE } from '../till/MoreMenu';
import { DevicePage } from '../settings/DevicePage';
import { TillCatalog } from '../till/entry/TillCatalog';
import { ReplayRefusalView } from '../offline/ReplayRefusalView';
import { PrintService } from '../printing/PrintService';
import { startLoyaltySweep } from '../loyalty/sweep';
import { runsPrintService } from '../printing/where';
import { backfillBaseLanguages, catalogLanguageTag } from './backfill';
import { backofficeRouteElements } from './backoffice';
import { HandheldScreen } from '../handheld/HandheldScreen';
import { handheldLayout } from '../handheld/rules';
import { sectionStore, anyDirty } from '../ui/settings-sections';
import { KioskPreview } from '../kiosk/KioskPreview';
import { KioskScreen } from '../kiosk/KioskScreen';
import { subscribeProfile } from '../platform/profile-broadcast';
import { startOffsiteTick } from './offsite-tick';
import { startIntakeHost } from '../listings/host';
import { startEmailDrain } from '../mail/drain';
import { startDocumentDrain } from '../tax-documents/terminal';
import { scheduleUsageReports } from './usage-report';
import { firstRunOfferStore, useFirstRunOffer } from '../platform/first-run-offer';
import { chooseSurface, firstRunAvailability, mayRestoreSignIn, readiness, type BootFacts, type Role, type Stage } from '../platform/surface';
import { isPopout, windowParams, type WindowParams } from '../platform/window-params';
import { onEvent } from '../platform/client';
import { FirstRunWizard, type Availability } from '../first-run/FirstRunWizard';
import { currencyOfCountry } from '../settings/identity';
import { showToast } from '../platform/toasts';
import { wizardIdentity } from './first-run-identity';
import { policySet } from '../platform/device';
import { BackToTill } from '../ui/BackToTill';

type Profile = { deviceId: string; role: Role };

const WIZARD_SERVICES = { identity: wizardIdentity, catalogLanguage: catalogLanguageTag };

const ROLES: readonly Role[] = ['master', 'terminal', 'kds', 'display', 'kiosk'];

// Every role but these runs as a replica, as a terminal does.
function profileOf(answer: unknown): Profile | null {
  if (!isObject(answer)) return null;
  const role = member(answer, 'role');
  const deviceId = member(answer, 'deviceId');
  return { role: oneOf(ROLES, role) ? role : 'terminal', deviceId: typeof deviceId === 'string' ? deviceId : '' };
}

/** The venue's money, date and language settings, read together. */
function refreshFormats(): Promise<unknown> {
  return Promise.allSettled([refreshMoneySettings(), refreshDateSettings(), applyVenueLanguage()]);
}

// The base languages are filled in at most once per page.
let backfilled = false;

const JOBS = ['orders', 'price', 'count', 'receive', 'labels', 'intake'];
const DEFAULT_JOBS = ['orders', 'price', 'count', 'receive', 'labels'];

function useNarrow(): boolean {
  const query = typeof window.matchMedia === 'function' ? window.matchMedia('(width < 52rem)') : null;
  return useSyncExternalStore(
    (notify) => {
      query?.addEventListener('change', notify);
      return () => query?.removeEventListener('change', notify);
    },
    () => query?.matches ?? false,
  );
}

function useShellHooks(params: WindowParams, role: string | null): void {
  useFollowTheme();
  useEffect(() => followVenueSkin(), []);
  useEffect(() => (isPopout(params) ? followUiLanguage() : undefined), [params]);
  useEffect(() => (!isPopout(params) && insideShell() ? servePopoutPreferences() : undefined), [params]);
  // F11 is a staff screen's own: a kiosk stays full screen for its guests (its lock refuses
  // leaving too), and a device whose role is not known yet may still be one.
  useEffect(() => {
    if (!insideShell() || params.kioskPreview || role === null || role === 'kiosk') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'F11') return;
      event.preventDefault();
      invoke('plugin:window|toggle_fullscreen').catch(() => undefined);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [params, role]);
}

// The refusal of a replayed offline order, at the top of the till's side panel for its order.
const displayMirror = (orderId: string) => <DisplayMirrorBadge orderId={orderId} />;
const shownOrderRefusal = (row: OfflineOrderView, dismiss: () => void) => <ReplayRefusalView view={row} onDismiss={dismiss} />;

// The signed-in pages, each framed by the till shell; the rail links only to pages listed here.
// A sign-in starts at order entry (the address sign-in set); a person whose role cannot sell starts
// on the reports they may read, else on Settings, rather than on a till they cannot use.
function SignInLanding() {
  const { permissions } = useStaffState();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const landed = useRef(false);
  useEffect(() => {
    if (landed.current || permissions === null) return;
    landed.current = true;
    if (pathname === '/' && !permissions.includes('order.write')) navigate(permissions.includes('reports.read') ? '/reports' : '/settings', { replace: true });
  }, [permissions, pathname, navigate]);
  return null;
}

function MainRouter({ role, jobs, platform }: { role: Role; jobs: string[]; platform: string }) {
  const pages = (
    <Routes>
      <Route path="/" element={<TillRoute jobs={jobs} till={<OrderEntryScreen catalog={<TillCatalog />} replayRefusal={shownOrderRefusal} mirror={displayMirror} />} />} />
      <Route path="/floor" element={<FloorScreen />} />
      <Route path="/index.html" element={<Navigate to={{ pathname: '/', search: window.location.search }} replace />} />
      <Route path={DEVICE_PAGE} element={<DevicePage />} />
      <Route path="/price" element={<HandheldScreen role={role} jobs={jobs} fixedJob="price" />} />
      {backofficeRouteElements(role)}
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
  return (
    <BrowserRouter>
      <SignInLanding />
      <TillShell role={role} platform={platform} jobs={jobs} routes={routePaths(pages)}>
        {pages}
      </TillShell>
    </BrowserRouter>
  );
}

// The settings page on its About tab, from outside the router: the router follows a history entry
// it is told about as it follows the back button.
function openAboutTab() {
  const state = { usr: { tab: 'about' }, key: 'update', idx: (window.history.state?.idx ?? 0) + 1 };
  window.history.pushState(state, '', '/settings');
  window.dispatchEvent(new PopStateEvent('popstate', { state }));
}

function MainShell({ role, handheld, jobs, platform }: { role: Role; handheld: boolean; jobs: string[]; platform: string }) {
  const { staff } = useStaffState();
  // A device asking to join is answered over whatever the master shows, the sign-in included.
  const prompt = role === 'master' ? <JoinPrompt /> : null;
  if (!staff) {
    return (
      <>
        <TrainingStrip quiet />
        <SignIn />
        {prompt}
      </>
    );
  }
  return (
    <SignedIn>
      <WorkArea role={role} handheld={handheld} jobs={jobs} platform={platform} />
      {prompt}
    </SignedIn>
  );
}

function WorkArea({ role, handheld, jobs, platform }: { role: Role; handheld: boolean; jobs: string[]; platform: string }) {
  const narrow = useNarrow();
  return (
    <div className="main-shell">
      <TrainingStrip />
      <ServiceBoundary service="lan">
        {role !== 'master' ? <LanLinkBanner /> : null}
        {role === 'terminal' ? <MasterOutdatedBand /> : null}
      </ServiceBoundary>
      <KitchenAlerts />
      {role !== 'master' ? (
        <ServiceBoundary service="notifications" placement="floating">
          <LostMasterNotice />
        </ServiceBoundary>
      ) : null}
      {runsPrintService(role, 'main') ? (
        <ServiceBoundary service="printing" placement="floating">
          <PrintService />
        </ServiceBoundary>
      ) : null}
      <div className="main-shell__work">
        {handheld ? (
          <div className={narrow ? 'handheld-column handheld-column--full' : 'handheld-column'}>
            <HandheldScreen role={role} jobs={jobs} />
          </div>
        ) : (
          <MainRouter role={role} jobs={jobs} platform={platform} />
        )}
      </div>
    </div>
  );
}

export function AppRoot({ platform, params = windowParams }: { platform: string; params?: WindowParams }) {
  const { t } = useT();
  const [profile, setProfile] = useState<Profile | null>(null);
  const [profileLoaded, setProfileLoaded] = useState(false);
  const [bootError, setBootError] = useState<CrashDetail | null>(null);
  const [formatsSettled, setFormatsSettled] = useState(false);
  const [referenceDone, setReferenceDone] = useState(false);
  const [synced, setSynced] = useState(false);
  const [signInRestored, setSignInRestored] = useState(false);
  const [stage, setStage] = useState<Stage>(null);
  const [training, setTrainingHere] = useState(false);
  const { availability, wizardAsked } = useFirstRunOffer();
  // The wizard made this device the master: it stays open until it closes.
  const [createdHere, setCreatedHere] = useState(false);
  // The wizard's "join an existing venue" opens the join screen; its Back returns to the wizard.
  const [joining, setJoining] = useState(false);
  const [importing, setImporting] = useState(false);
  const [jobs, setJobs] = useState<string[]>(DEFAULT_JOBS);
  const narrow = useNarrow();
  const role = profile?.role ?? null;
  useShellHooks(params, role);
  const main = !isPopout(params);

  // 1. The profile; at the same time the venue's formats, again on every configuration change.
  useEffect(() => {
    let live = true;
    commands.getDeviceProfile().then(
      (answer) => {
        if (!live) return;
        setTraining(isObject(answer) && isObject(answer.training));
        setTrainingHere(isObject(answer) && isObject(answer.training));
        setProfile(profileOf(answer));
        setProfileLoaded(true);
      },
      (thrown: unknown) => live && setBootError(describeThrown(thrown)),
    );
    void refreshFormats().then(() => live && setFormatsSettled(true));
    const stop = onEvent('config.updated', () => void refreshFormats(), () => void refreshFormats());
    return () => {
      live = false;
      stop();
    };
  }, []);

  // 2. A profile changed in place (a new master address) replaces this one.
  useEffect(() => subscribeProfile((next) => setProfile(profileOf(next))), []);

  // 3. A master's main window: the back office's reference pull, whose stage the start-up shows;
  // it ends either way, and the last pulled data stays in force after a failure.
  useEffect(() => {
    if (!profileLoaded || role !== 'master' || !main) return;
    let live = true;
    // Registered first: the pull ends by handing over the kiosk skin the back office serves.
    const stopSkinHandOff = startServedSkinHandOff();
    void resyncNow((progress) => live && setStage(progress)).finally(() => live && setReferenceDone(true));
    return () => {
      live = false;
      stopSkinHandOff();
    };
  }, [profileLoaded, role, main]);

  // The master's main window polls the back office's catalog and announces what the back end's
  // close push runs recorded (the back end builds, pushes and feeds on its own).
  useEffect(() => {
    if (!profileLoaded || role !== 'master' || !main || training) return;
    const stopCloses = startCloseServices(t);
    const stopPoll = startCatalogPoll();
    return () => {
      stopCloses();
      stopPoll();
    };
  }, [profileLoaded, role, main, training, t]);

  // The master's main window schedules the daily usage report, stopped with the window.
  useEffect(() => {
    if (!profileLoaded || role !== 'master' || !main) return;
    return scheduleUsageReports({ training });
  }, [profileLoaded, role, main, training]);

  // The master's main window answers the stills and streams the venue's screens ask for.
  useEffect(() => {
    if (!profileLoaded || role !== 'master' || !main) return;
    return startCameraPublisher({ role, deviceId: profile?.deviceId || null });
  }, [profileLoaded, role, main, profile?.deviceId]);

  // The master's main window sweeps loyalty after each register close it hears.
  const deviceId = profile?.deviceId || null;
  useEffect(() => {
    if (!profileLoaded || role !== 'master' || !main) return;
    return startLoyaltySweep({ deviceId });
  }, [profileLoaded, role, main, deviceId]);

  // The master's main window, not in training, runs the venue's work with the outside: it asks
  // every 15 minutes whether an off-site backup is due, takes the delivery platforms' orders in
  // (signed in or not), and delivers the e-mail outbox and registers the revenue-service documents
  // (each at once, every minute and when live again).
  useEffect(() => {
    if (!profileLoaded || role !== 'master' || !main || training) return;
    const stops = [startOffsiteTick(), startIntakeHost(), startEmailDrain(), startDocumentDrain()];
    return () => stops.forEach((stop) => stop());
  }, [profileLoaded, role, main, training]);

  // 4. A replica follows its link; every state but "connecting" counts as synced.
  useEffect(() => {
    if (!profileLoaded || role === null || role === 'master') return;
    let live = true;
    const heard = (word: unknown) => {
      if (!live || word === 'connecting') return;
      setSynced(true);
      void refreshFormats();
    };
    commands.lanStatus().then(heard, () => undefined);
    const stop = listen('corvanto://status', heard);
    return () => {
      live = false;
      stop();
    };
  }, [profileLoaded, role]);

  const facts: BootFacts = { params, profileLoaded, role, referenceDone, synced, signInRestored, formatsSettled, stage };
  const restore = mayRestoreSignIn(facts);
  // 5. The last person signed in here, locked behind their PIN.
  useEffect(() => {
    if (!restore) return;
    let live = true;
    staffState
      .restoreSignIn()
      .catch(() => undefined)
      .finally(() => live && setSignInRestored(true));
    return () => {
      live = false;
    };
  }, [restore]);

  // The device's jobs, for the handheld layout and the root route.
  useEffect(() => {
    if (role === null) return;
    let live = true;
    const pick = (list: unknown) => (Array.isArray(list) ? JOBS.filter((j) => list.includes(j)) : DEFAULT_JOBS);
    const read = () =>
      commands.thisDevicePolicy().then((result) => {
        if (live && result.status === 'ok' && isObject(result.data)) setJobs(pick(result.data.jobs));
      }, () => undefined);
    read();
    const stop = onEvent('device.policy_set', (event) => {
      const set = policySet(event);
      if (!set || set.deviceId !== profile?.deviceId) return;
      setJobs(pick(set.jobs));
    }, read);
    return () => {
      live = false;
      stop();
    };
  }, [role, profile?.deviceId]);

  // The signed-in person; locked still counts, as the back end keeps the sign-in.
  const signedIn = useStaffState().staff !== null;
  // First-run availability, whenever the profile changes.
  useEffect(() => {
    if (!profileLoaded) return;
    let live = true;
    void (async () => {
      // Pop-outs read only their own keys of the store; the wizard is the main window's.
      const dismissal = main ? await store.getItem('first_run_dismissal') : undefined;
      const stats = await commands.databaseStats().catch(() => null);
      const orders = stats?.status === 'ok' && typeof stats.data?.counts?.orders === 'number' ? stats.data.counts.orders : 0;
      if (!live) return;
      firstRunOfferStore.setAvailability(firstRunAvailability(role, orders, dismissal));
      const answered = oneOf(['answered', 'declined'], member(dismissal, 'reason'));
      // The languages are written as the person signed in here: a settings write needs one.
      if (role === 'master' && main && signedIn && (answered || orders > 0) && !backfilled) {
        backfilled = true;
        backfillBaseLanguages().catch((failure: unknown) => console.error('base language backfill failed', failure));
      }
    })();
    return () => {
      live = false;
    };
  }, [profileLoaded, role, main, signedIn]);

  // The layout follows the width, except while the settings frame holds unsaved changes.
  const unsaved = useSyncExternalStore(sectionStore.subscribe, () => anyDirty());
  const inForce = useRef<boolean | null>(null);
  const handheld = handheldLayout(role, narrow, jobs, inForce.current, unsaved);
  inForce.current = handheld;
  const { ready, label } = readiness(facts);
  const createMaster = async (): Promise<boolean> => {
    const made = await commands.setupMaster();
    if (made.status === 'ok') {
      setCreatedHere(true);
      setProfile(profileOf(made.data));
      return true;
    }
    const failure = made.error;
    const message = typeof failure === 'string' ? failure : failure.kind === 'rejected' ? failure.rejection.message : failure.message;
    showToast({ tone: 'error', title: message || t('corvanto.setup.setup_failed') });
    return false;
  };
  const closeWizard = (next: Availability) => {
    firstRunOfferStore.closeWizard(next);
    setCreatedHere(false);
  };
  const surface = chooseSurface({
    params,
    bootError: bootError !== null,
    createdHere,
    ready,
    role,
    platformKnown: true,
    importing,
    joining,
    wizardOpen: availability === 'run' || (availability === 'reachable' && wizardAsked),
  });

  switch (surface) {
    case 'crash':
      return <CrashScreen kind="app" detail={bootError ?? describeThrown(null)} />;
    case 'loading':
      return <Loading brand label={label ? t(label.key, label.values) : ''} />;
    case 'wizard-setup':
    case 'wizard-continuing':
    case 'wizard':
      return (
        <FirstRunWizard
          createMaster={role === null || createdHere ? createMaster : undefined}
          services={WIZARD_SERVICES}
          currencyOfCountry={currencyOfCountry}
          onClose={closeWizard}
          onJoin={() => setJoining(true)}
          onImport={() => setImporting(true)}
        />
      );
    case 'import':
      return (
        <ImportScreen
          onDone={(imported) => {
            setProfile(profileOf(imported));
            setImporting(false);
          }}
          onBack={() => setImporting(false)}
        />
      );
    case 'join':
      return (
        <JoinScreen
          onDone={(joinedProfile) => {
            setProfile(profileOf(joinedProfile));
            setJoining(false);
          }}
          onCancel={() => setJoining(false)}
        />
      );
    case 'kiosk':
      return <KioskScreen deviceId={profile?.deviceId || null} />;
    case 'kiosk-preview':
      return <KioskPreview />;
    case 'kds':
      return (
        <>
          <KitchenDisplay />
          {runsPrintService(role, surface) ? (
            <ServiceBoundary service="printing" placement="floating">
              <PrintService />
            </ServiceBoundary>
          ) : null}
        </>
      );
    case 'kds-popout':
      return (
        <>
          <KitchenDisplay />
          <BackToTill strip />
        </>
      );
    case 'display-popout':
      return params.display ? (
        <>
          <DisplayWindowRouter kind={params.display} />
          <BackToTill strip={false} />
        </>
      ) : null;
    case 'own-display':
      return <RoleDisplayScreen />;
    case 'main': {
      return (
        <>
          <UpdateWatcher enabled openAbout={openAboutTab} />
          {role === 'master' ? (
            <ServiceBoundary service="shelflabels" placement="floating">
              <LabelService />
            </ServiceBoundary>
          ) : null}
          <MainShell role={role ?? 'terminal'} handheld={handheld} jobs={jobs} platform={platform} />
        </>
      );
    }
  }
}
