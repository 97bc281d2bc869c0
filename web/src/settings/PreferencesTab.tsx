// "Preferences": what this terminal chooses for itself. Nothing here leaves the device; each
// choice takes effect at once and is kept for the next start.
import { useEffect, useState } from 'react';

import { setDeviceDateChoice } from '../format/dates';
import { useT } from '../i18n/react';
import { CatalogViewPicker } from '../ui/CatalogViewPicker';
import { languages } from '../i18n/languages';
import { venueLanguage } from '../i18n/i18n';
import { chooseLanguage } from '../venue/language';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { NotificationSection } from '../notify/NotificationSection';
import { ConnectionCard } from '../connection/ConnectionDialog';
import { readSettingOrNull } from '../platform/client';
import { applyFontScale, readPreferences, updatePreferences, type DateChoice, type DevicePreferences, type ThemeMode, type TimeChoice } from '../platform/preferences';
import { applyThemeMode } from '../skin/theme';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';

type CatalogView = 'venue' | 'cards' | 'compact' | 'list';

export function DevicePreferencesPanel({ prefs, change }: { prefs: DevicePreferences; change: (next: DevicePreferences) => void }) {
  const { t } = useT();
  const venue = venueLanguage();
  const venueName = languages.find((l) => l.code === venue)?.label;
  const set = (next: DevicePreferences, store: Parameters<typeof updatePreferences>[0]) => {
    change(next);
    void updatePreferences(store).catch(() => undefined);
  };
  const dates = (dateFormat: DateChoice, timeFormat: TimeChoice) => {
    const next = { ...prefs, dateTime: { dateFormat, timeFormat } };
    change(next);
    void updatePreferences({ dateTime: { dateFormat, timeFormat } }).then((stored) => setDeviceDateChoice(stored.dateTime.dateFormat, stored.dateTime.timeFormat), () => undefined);
  };
  return (
    <div className="settings-block">
      <p className="settings-block__intro">{t('corvanto.device.only_here')}</p>
      <FieldRow label={t('corvanto.device.language')} hint={prefs.language === 'venue' ? (venueName ? t('corvanto.device.venue_language', { language: venueName }) : t('corvanto.device.venue_language_unset')) : undefined}>
        {(id) => (
          <Choice id={id} value={prefs.language} options={[
            { value: 'venue', label: t('corvanto.device.venue_setting') },
            { value: 'system', label: t('corvanto.device.system') },
            ...languages.map((l) => ({ value: l.code, label: l.label })),
          ]} onChange={(language) => {
            change({ ...prefs, language });
            void chooseLanguage(language).catch(() => undefined);
          }} />
        )}
      </FieldRow>
      <FieldRow label={t('corvanto.device.theme')}>
        {(id) => (
          <Choice<ThemeMode> id={id} value={prefs.appearance.themeMode} options={[
            { value: 'system', label: t('corvanto.device.system') },
            { value: 'light', label: t('corvanto.device.theme_light') },
            { value: 'dark', label: t('corvanto.device.theme_dark') },
          ]} onChange={(themeMode) => {
            applyThemeMode(themeMode);
            set({ ...prefs, appearance: { themeMode } }, { appearance: { themeMode } });
          }} />
        )}
      </FieldRow>
      <FieldRow label={t('corvanto.device.date_format')}>
        {(id) => (
          <Choice<DateChoice> id={id} value={prefs.dateTime.dateFormat} options={[
            { value: 'venue', label: t('corvanto.device.venue_setting') },
            { value: 'system', label: t('corvanto.device.system') },
            { value: 'DD.MM.YYYY', label: 'DD.MM.YYYY' },
            { value: 'YYYY-MM-DD', label: 'YYYY-MM-DD' },
            { value: 'MM/DD/YYYY', label: 'MM/DD/YYYY' },
          ]} onChange={(dateFormat) => dates(dateFormat, prefs.dateTime.timeFormat)} />
        )}
      </FieldRow>
      <FieldRow label={t('corvanto.device.time_format')} hint={t('corvanto.device.formats_note')}>
        {(id) => (
          <Choice<TimeChoice> id={id} value={prefs.dateTime.timeFormat} options={[
            { value: 'venue', label: t('corvanto.device.venue_setting') },
            { value: 'system', label: t('corvanto.device.system') },
            { value: '24h', label: '24h' },
            { value: '12h', label: '12h' },
          ]} onChange={(timeFormat) => dates(prefs.dateTime.dateFormat, timeFormat)} />
        )}
      </FieldRow>
      <FieldRow label={t('corvanto.device.display_size')}>
        {(id) => (
          <Choice<number> id={id} value={prefs.display.fontScale} options={[
            { value: 14, label: t('corvanto.device.size_compact') },
            { value: 16, label: t('corvanto.device.size_standard') },
            { value: 18, label: t('corvanto.device.size_touch') },
            { value: 20, label: t('corvanto.device.size_large') },
          ]} onChange={(fontScale) => {
            applyFontScale(fontScale);
            set({ ...prefs, display: { ...prefs.display, fontScale } }, { display: { fontScale } });
          }} />
        )}
      </FieldRow>
      <SwitchRow label={t('corvanto.device.start_fullscreen')} checked={prefs.display.startFullscreen} onChange={(startFullscreen) =>
        set({ ...prefs, display: { ...prefs.display, startFullscreen } }, { display: { startFullscreen } })} />
      <SwitchRow label={t('corvanto.device_sections.trading_day')} hint={t('corvanto.device_sections.trading_day_hint')} checked={prefs.display.showTradingDay}
        onChange={(showTradingDay) => set({ ...prefs, display: { ...prefs.display, showTradingDay } }, { display: { showTradingDay } })} />
      {prefs.display.showTradingDay ? (
        <>
          <FieldRow label={t('corvanto.device_sections.lookahead')}>
            {(id) => (
              <Choice<number> id={id} value={prefs.display.tradingDayLookahead} options={[0, 3, 7, 14].map((days) => ({
                value: days, label: days === 0 ? t('corvanto.device_sections.today_only') : t('corvanto.device_sections.next_days', { count: days }),
              }))} onChange={(tradingDayLookahead) => set({ ...prefs, display: { ...prefs.display, tradingDayLookahead } }, { display: { tradingDayLookahead } })} />
            )}
          </FieldRow>
        </>
      ) : null}
    </div>
  );
}

function ScreenPreferences({ prefs, change }: { prefs: DevicePreferences; change: (next: DevicePreferences) => void }) {
  const { t } = useT();
  const view: CatalogView = prefs.pages.orderEntry.catalogView ?? 'venue';
  const [stations, setStations] = useState(false);
  useEffect(() => {
    let live = true;
    // As the engine reads the switch; a failed read counts as on.
    void readSettingOrNull('stations.enabled').then((on) => {
      if (live) setStations(on !== false);
    });
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="settings-block">
      <h2 className="settings-block__title">{t('corvanto.screen_prefs.catalog_on_this_terminal')}</h2>
      <p className="settings-block__intro">{t('corvanto.screen_prefs.catalog_description')}</p>
      <CatalogViewPicker value={view} withVenue label={t('corvanto.screen_prefs.catalog_on_this_terminal')} onChange={(option) => {
        const catalogView = option === 'venue' ? undefined : option;
        change({ ...prefs, pages: { ...prefs.pages, orderEntry: { ...(catalogView ? { catalogView } : {}) } } });
        void updatePreferences({ pages: { orderEntry: { catalogView } } }).catch(() => undefined);
      }} />
      <h2 className="settings-block__title">{t('corvanto.screen_prefs.settings')}</h2>
      <p className="settings-block__intro">{t('corvanto.screen_prefs.settings_description')}</p>
      <SwitchRow label={t('corvanto.screen_prefs.resume')} checked={prefs.pages.settings.resume === true} onChange={(resume) => {
        change({ ...prefs, pages: { ...prefs.pages, settings: { ...prefs.pages.settings, resume } } });
        void updatePreferences({ pages: { settings: { resume } } }).catch(() => undefined);
      }} />
      {stations ? <KitchenScreenLayout prefs={prefs} change={change} /> : null}
    </div>
  );
}

type Density = 'roomy' | 'normal' | 'tight';
type Lanes = 'columns' | 'stacked';

/** How a kitchen screen on this device lays out its tickets, kept under `pages.kds`. */
function KitchenScreenLayout({ prefs, change }: { prefs: DevicePreferences; change: (next: DevicePreferences) => void }) {
  const { t } = useT();
  const kds = prefs.pages.kds;
  const density: Density = kds.ticketDensity === 'roomy' || kds.ticketDensity === 'tight' ? kds.ticketDensity : 'normal';
  const lanes: Lanes = kds.laneLayout === 'stacked' ? 'stacked' : 'columns';
  const store = (member: { ticketDensity: Density } | { laneLayout: Lanes }) => {
    change({ ...prefs, pages: { ...prefs.pages, kds: { ...kds, ...member } } });
    void updatePreferences({ pages: { kds: member } }).catch(() => undefined);
  };
  return (
    <section className="settings-block" role="region" aria-label={t('corvanto.device_sections.kitchen')}>
      <h2 className="settings-block__title">{t('corvanto.device_sections.kitchen')}</h2>
      <p className="settings-block__intro">{t('corvanto.device_sections.kitchen_info')}</p>
      <FieldRow label={t('corvanto.kds.ticket_size')}>
        {(id) => <Choice<Density> id={id} value={density} options={(['roomy', 'normal', 'tight'] as const).map((d) => ({ value: d, label: t(`corvanto.kds.density.${d}`) }))}
          onChange={(ticketDensity) => store({ ticketDensity })} />}
      </FieldRow>
      <FieldRow label={t('corvanto.kds.lanes')} hint={t('corvanto.kds.layout_note')}>
        {(id) => <Choice<Lanes> id={id} value={lanes} options={(['columns', 'stacked'] as const).map((l) => ({ value: l, label: t(`corvanto.kds.layout.${l}`) }))}
          onChange={(laneLayout) => store({ laneLayout })} />}
      </FieldRow>
      <p className="settings-block__intro">{t('corvanto.kds.thresholds_note')}</p>
    </section>
  );
}

export function PreferencesTab({ master }: { master: boolean }) {
  const { t } = useT();
  const [prefs, setPrefs] = useState<DevicePreferences | null>(null);
  const read = useLoaderInto(readPreferences, 'device preferences', setPrefs);
  if (read.status === 'failed' && prefs === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  return (
    <div className="settings-stack">
      {prefs ? <DevicePreferencesPanel prefs={prefs} change={setPrefs} /> : null}
      {prefs ? <ScreenPreferences prefs={prefs} change={setPrefs} /> : null}
      <NotificationSection role={master ? 'master' : 'terminal'} />
      {master ? null : <ConnectionCard />}
    </div>
  );
}
