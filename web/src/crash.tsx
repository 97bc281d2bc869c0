// What a fault in the front end leaves on screen: the crash screens, the boundaries that catch
// rendering faults, and the log lines of every fault, caught or not.
import { Component, useEffect, useRef, type ErrorInfo, type ReactNode } from 'react';

import { logger } from './logger';
import { useT } from './i18n/react';

export type CrashDetail = {
  message: string | null;
  stack: string | null;
  componentStack: string | null;
};

export function describeThrown(value: unknown, componentStack: string | null = null): CrashDetail {
  if (value instanceof Error) {
    return {
      message: value.message || value.name || null,
      stack: value.stack ?? null,
      componentStack,
    };
  }
  if (value === undefined || value === null) return { message: null, stack: null, componentStack };
  if (typeof value === 'string') return { message: value || null, stack: null, componentStack };
  let message: string;
  try {
    message = JSON.stringify(value) ?? String(value);
  } catch {
    message = String(value);
  }
  return { message, stack: null, componentStack };
}

const NO_MESSAGE = '(nothing thrown carried a message)';

export function crashLine(scope: string, detail: CrashDetail): string {
  return [`[crash:${scope}] ${detail.message ?? NO_MESSAGE}`, detail.stack, detail.componentStack]
    .filter((part): part is string => !!part)
    .join('\n');
}

type BoundaryProps = {
  scope: string;
  fallback: (detail: CrashDetail) => ReactNode;
  children?: ReactNode;
};

export class CrashBoundary extends Component<BoundaryProps, { detail: CrashDetail | null }> {
  state: { detail: CrashDetail | null } = { detail: null };

  static getDerivedStateFromError(thrown: unknown) {
    return { detail: describeThrown(thrown) };
  }

  componentDidCatch(thrown: unknown, info: ErrorInfo) {
    const detail = describeThrown(thrown, info.componentStack ?? null);
    this.setState({ detail });
    logger.error(crashLine(this.props.scope, detail)).catch(() => undefined);
  }

  render() {
    return this.state.detail ? this.props.fallback(this.state.detail) : this.props.children;
  }
}

export function CrashScreen({ kind, detail }: { kind: 'app' | 'screen'; detail: CrashDetail }) {
  const { t } = useT();
  const details = [detail.message ?? t('corvanto.crash.no_details'), detail.componentStack, detail.stack]
    .filter((part): part is string => !!part)
    .join('\n\n');
  return (
    <div className={`crash-screen crash-screen--${kind}`} role="alert">
      <svg className="crash-screen__icon" aria-hidden="true" viewBox="0 0 24 24" width="48" height="48">
        <path d="M12 2 1 21h22L12 2zm1 15h-2v-2h2v2zm0-4h-2V9h2v4z" fill="currentColor" />
      </svg>
      <h1>{t(kind === 'app' ? 'corvanto.crash.app_title' : 'corvanto.crash.screen_title')}</h1>
      <p className="crash-screen__body">
        {t(kind === 'app' ? 'corvanto.crash.app_body' : 'corvanto.crash.screen_body')}
      </p>
      <button type="button" className="crash-screen__reload" onClick={() => window.location.reload()}>
        <svg aria-hidden="true" viewBox="0 0 24 24" width="20" height="20">
          <path
            d="M17.65 6.35A7.95 7.95 0 0 0 12 4a8 8 0 1 0 7.75 10h-2.08A6 6 0 1 1 12 6c1.66 0 3.14.69 4.22 1.78L13 11h7V4z"
            fill="currentColor"
          />
        </svg>
        {t('corvanto.crash.reload')}
      </button>
      <details className="crash-screen__details">
        <summary>{t('corvanto.crash.details')}</summary>
        <pre>{details}</pre>
      </details>
    </div>
  );
}

/** The error element of a router's routes: the router's caught error as a crash screen, logged once. */
export function RouteCrashScreen({ kind, error }: { kind: 'app' | 'screen'; error: unknown }) {
  const detail = describeThrown(error);
  const logged = useRef(false);
  useEffect(() => {
    if (logged.current) return;
    logged.current = true;
    logger.error(crashLine('route', { ...detail, componentStack: null })).catch(() => undefined);
  }, []);
  return <CrashScreen kind={kind} detail={detail} />;
}

export type Service =
  | 'printing'
  | 'fiscal'
  | 'sync'
  | 'email'
  | 'lan'
  | 'display'
  | 'ready'
  | 'calls'
  | 'notifications'
  | 'backup'
  | 'shelflabels';

export function serviceStoppedKey(service: Service): string {
  return service === 'shelflabels' ? 'corvanto.crash.shelf_labels_stopped' : `corvanto.crash.${service}_stopped`;
}

function ServiceBand({ service, placement }: { service: Service; placement: 'band' | 'floating' }) {
  const { t } = useT();
  return (
    <div className={`service-band service-band--${placement}`} role="alert" data-service={service}>
      <span>{t(serviceStoppedKey(service))}</span>
      <button type="button" className="service-band__reload" onClick={() => window.location.reload()}>
        {t('corvanto.crash.reload')}
      </button>
    </div>
  );
}

/** A background service that stops alone: its band takes its place and the window keeps working. */
export function ServiceBoundary({
  service,
  placement = 'band',
  children,
}: {
  service: Service;
  placement?: 'band' | 'floating';
  children?: ReactNode;
}) {
  return (
    <CrashBoundary scope={`service:${service}`} fallback={() => <ServiceBand service={service} placement={placement} />}>
      {children}
    </CrashBoundary>
  );
}

let uncaughtReports = 0;

/** Logs a fault no boundary caught; stays quiet after the 50th of the page's life. */
export function reportUncaught(source: string, value: unknown): void {
  if (uncaughtReports >= 50) return;
  uncaughtReports += 1;
  const text = value instanceof Error ? `${value.message}\n${value.stack ?? ''}` : String(value);
  logger.error(`[${source}] ${text}`).catch(() => undefined);
}

export function registerUncaughtReporters(target: Window): void {
  target.addEventListener('unhandledrejection', (event) => reportUncaught('unhandledrejection', event.reason));
  target.addEventListener('error', (event) => reportUncaught('window.onerror', event.error ?? event.message));
}
