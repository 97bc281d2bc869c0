// The entry module: report faults, learn the platform, mount the application root.
import { StrictMode, useLayoutEffect, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';

import { CrashBoundary, CrashScreen, registerUncaughtReporters } from './crash';
import './events';
import { insideShell, invoke } from './ipc';
import { isolateLtr } from './i18n/i18n';
import { fetchPictures, picturesVersion } from './platform/fetch-pictures';
import { installNetworkShims, outsideFetch, outsideWebSocket } from './platform/network';
import { applyStoredPreferences } from './start-preferences';
import { AppRoot } from './root/AppRoot';
import { KeyboardProvider } from './ui/keyboard/KeyboardProvider';
import { rootRem } from './ui/rem';
import { dismissBootSplash } from './splash';
import './skin/fonts';
import './skin/tokens.css';
import './styles.css';

function SplashDismisser({ children }: { children: ReactNode }) {
  useLayoutEffect(() => {
    dismissBootSplash();
    document.documentElement.dataset.booted = '1';
  }, []);
  return <>{children}</>;
}

function shortWindow(): void {
  const rem = rootRem();
  document.documentElement.classList.toggle('short-window', window.innerHeight < 52 * rem);
}

// A driven session (the real-program tests) reaches what no screen of this build calls yet: the
// text helpers, to check them against WebKit's own locale data, and the outside-service clients,
// to run them against real peers. An undriven window has none of it.
function offerHelpersToDriver(): void {
  if (!navigator.webdriver) return;
  const helpers = { isolateLtr, outsideFetch, outsideWebSocket, fetchPictures, picturesVersion };
  Object.defineProperty(window, '__corvantoHelpers', { value: Object.freeze(helpers) });
}

async function start(): Promise<void> {
  // Under `npm run dev` in a plain browser a stand-in answers for the desktop shell; the build
  // leaves this out.
  if (import.meta.env.DEV && !insideShell()) (await import('./platform/dev-bridge')).installDevBridge();
  // Every outside-service client reaches out through these, from the first render on.
  installNetworkShims();
  registerUncaughtReporters(window);
  offerHelpersToDriver();
  const platform = await invoke<string>('host_platform').catch(() => 'unknown');
  shortWindow();
  window.addEventListener('resize', shortWindow);
  await applyStoredPreferences();
  const root = document.getElementById('root');
  if (!root) return;
  createRoot(root).render(
    <StrictMode>
      <SplashDismisser>
        <CrashBoundary scope="root" fallback={(detail) => <CrashScreen kind="app" detail={detail} />}>
          <KeyboardProvider>
            <AppRoot platform={platform} />
          </KeyboardProvider>
        </CrashBoundary>
      </SplashDismisser>
    </StrictMode>,
  );
}

void start();
