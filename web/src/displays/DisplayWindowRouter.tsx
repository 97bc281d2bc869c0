// What a display window of a till shows ("?display=order|pickup|cameras"): the surface of its
// kind once the venue's display settings are read, in the surface's own theme and language.
import { useEffect, useState, type ReactNode } from 'react';

import { commands } from '../generated/bindings';
import { LanguageScope, useT } from '../i18n/react';
import { LanLinkBanner } from '../lan/LinkBanner';
import { CameraWall } from '../cameras';
import type { DisplayKind } from '../platform/window-params';
import { OrderDisplayScreen } from './OrderDisplayScreen';
import { PickupBoardScreen } from './PickupBoardScreen';
import { useDisplaySettings, type ThemeChoice } from './settings';
import { useDisplayTheme } from './venue';
import './displays.css';

export function SettingsUnreadable({ error }: { error: string }) {
  const { t } = useT();
  return (
    <div className="display-message" role="alert">
      <p>{t('corvanto.display.settings_unreadable')}</p>
      <p className="display-message__detail">{error}</p>
    </div>
  );
}

export function NotEnabled() {
  const { t } = useT();
  return (
    <div className="display-message" role="status">
      <p>{t('corvanto.display.not_enabled')}</p>
    </div>
  );
}

export function DisplaySurface({ theme, locale, children }: { theme: ThemeChoice; locale: string | null; children: ReactNode }) {
  useDisplayTheme(theme);
  const body = (
    <div className="display-surface">
      <LanLinkBanner inspectable={false} />
      <div className="display-surface__content">{children}</div>
    </div>
  );
  return locale ? <LanguageScope language={locale}>{body}</LanguageScope> : body;
}

/** The till's own device id, under which its focus is published; null before set-up. */
function useSourceId(wanted: boolean): string | null | undefined {
  const [source, setSource] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    commands.getDisplaySourceId().then(
      (id) => live && setSource(typeof id === 'string' ? id : null),
      () => live && setSource(null),
    );
    return () => {
      live = false;
    };
  }, [wanted]);
  return source;
}

export function DisplayWindowRouter({ kind }: { kind: DisplayKind }) {
  const { config, error } = useDisplaySettings();
  const source = useSourceId(kind === 'order');
  if (!config) return error !== null ? <SettingsUnreadable error={error} /> : null;
  const screen = kind === 'cameras' ? config.cameraWall : kind === 'pickup' ? config.pickupBoard : config.orderDisplay;
  if (!screen.enabled) return <NotEnabled />;
  return (
    <DisplaySurface theme={screen.theme} locale={screen.locale}>
      {kind === 'cameras' ? <CameraWall options={config.cameraWall} />
        : kind === 'pickup' ? <PickupBoardScreen config={config.pickupBoard} />
          : source ? <OrderDisplayScreen sourceId={source} config={config.orderDisplay} /> : null}
    </DisplaySurface>
  );
}
