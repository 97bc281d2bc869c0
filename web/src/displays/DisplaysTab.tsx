// "Displays": the customer order display, the pickup board and the camera wall. Each Enabled
// switch writes at once and alone; the rest of the form waits for the save bar.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { languages } from '../i18n/languages';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSettings } from '../platform/client';
import { writeSettingEntries } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { showToast } from '../platform/toasts';
import { ORDER_TYPES, type ThemeChoice } from '../venue/display-settings';
import {
  displayProblems, formOf, saveEntries, SCREENS, storedDisplaysOf, switchedEntry, tickKind, type DisplaysForm, type Screen, type StoredDisplays,
} from './displays-form';
import { CameraWallPreview, OrderDisplayPreview, PickupBoardPreview } from './DisplayPreviews';
import { PictureRow } from '../ui/gallery/PictureRow';
import { useHeldPictures } from '../ui/gallery/pictures';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';

type Loaded = { form: DisplaysForm; stationsOn: boolean; camerasOn: boolean; venueName: string; signature: boolean; cameras: string[] };

const DISPLAY_KEYS = ['displays.orderDisplay', 'displays.pickupBoard', 'displays.cameraWall'] as const;
const readStored = async (): Promise<StoredDisplays> => storedDisplaysOf(await readSettings(DISPLAY_KEYS));

async function readAll(): Promise<Loaded> {
  const read = await readSettings([...DISPLAY_KEYS, 'cameras.enabled', 'cameras.registry', 'venue.name', 'stations.enabled', 'appearance.signature']);
  // Whether stations run is the engine's reading; it routes by that switch alone.
  return {
    form: formOf(storedDisplaysOf(read)), stationsOn: read['stations.enabled'] !== false, camerasOn: read['cameras.enabled'] === true, venueName: read['venue.name'] ?? '',
    signature: read['appearance.signature'] !== 'off', cameras: (read['cameras.registry'] ?? []).map((c) => c.name?.trim() || c.externalId || c.id),
  };
}

const TOAST_KEYS: Record<Screen, string> = { order: 'order', pickup: 'pickup', cameras: 'cameras' };

export function DisplaysTab() {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [saved, setSaved] = useState<DisplaysForm | null>(null);
  const [form, setForm] = useState<DisplaysForm | null>(null);
  const [sub, setSub] = useState<Screen>('order');
  const [switching, setSwitching] = useState(false);
  const read = useLoaderInto(readAll, 'display settings', (data) => {
    setLoaded(data);
    setSaved(data.form);
    setForm(data.form);
  });
  const dirty = saved !== null && form !== null && JSON.stringify(saved) !== JSON.stringify(form);
  useSettingsSection('displays', {
    isDirty: dirty,
    problems: form ? displayProblems(form) : [],
    submit: async () => {
      if (!form) return;
      await writeSettingEntries(settingsActor(), saveEntries(form, await readStored()));
      const after = formOf(await readStored());
      setSaved(after);
      setForm(after);
    },
    reset: () => saved && setForm(saved),
  }, { label: t('corvanto.settings_nav.displays') });
  if (read.status === 'failed' && loaded === null)
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!loaded || !form || !saved) return null;

  const both = (screen: Screen, enabled: boolean, f: DisplaysForm, s: DisplaysForm) => {
    setForm({ ...f, [screen]: { ...f[screen], enabled } });
    setSaved({ ...s, [screen]: { ...s[screen], enabled } });
  };
  const toggle = async (screen: Screen, enabled: boolean) => {
    both(screen, enabled, form, saved);
    setSwitching(true);
    try {
      const stored = await readStored().catch(() => {
        throw new Error(t('common.error'));
      });
      await writeSettingEntries(settingsActor(), [switchedEntry(stored, screen, enabled)]);
      showToast({ tone: 'success', title: t(`corvanto.displays_tab.toast_${TOAST_KEYS[screen]}_${enabled ? 'on' : 'off'}`) });
    } catch (error) {
      showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t('common.error') });
      const again = await readStored().catch((): StoredDisplays => ({ order: null, pickup: null, cameras: null }));
      const back = formOf(again)[screen].enabled;
      both(screen, back, form, saved);
    } finally {
      setSwitching(false);
    }
  };
  const edit = <S extends Screen>(screen: S, patch: Partial<DisplaysForm[S]>) => setForm({ ...form, [screen]: { ...form[screen], ...patch } });
  const current = form[sub];
  const themes = (['system', 'light', 'dark'] as const).map((v) => ({ value: v, label: t(`corvanto.displays_tab.theme_${v}`) }));
  const languageOptions = [{ value: '', label: t('corvanto.displays_tab.device_language') }, ...languages.map((l) => ({ value: l.code, label: l.label }))];
  if (current.locale !== '' && !languageOptions.some((o) => o.value === current.locale)) languageOptions.push({ value: current.locale, label: current.locale });
  return (
    <div className="settings-stack displays-tab">
      <div role="tablist" className="settings-subtabs">
        {SCREENS.map((screen) => (
          <button key={screen} type="button" role="tab" aria-selected={sub === screen} onClick={() => setSub(screen)}>
            {t(`corvanto.displays_tab.tab_${screen}`)}{form[screen].enabled ? null : <span className="settings-row__hint"> {t('corvanto.displays_tab.off')}</span>}
          </button>
        ))}
      </div>
      {sub === 'pickup' && !loaded.stationsOn ? <p role="status" className="settings-warning">{t('corvanto.displays_tab.stations_off')}</p> : null}
      {sub === 'cameras' && !loaded.camerasOn ? <p role="status" className="settings-warning">{t('corvanto.displays_tab.cameras_off')}</p> : null}
      <div className="displays-tab__columns">
      <section className="settings-block">
        <SwitchRow label={t('corvanto.displays_tab.enabled')} checked={current.enabled} disabled={switching} onChange={(on) => void toggle(sub, on)}
          hint={t(`corvanto.displays_tab.${sub}_description`)} />
        <FieldRow label={t('corvanto.displays_tab.theme')}>
          {(id) => <Choice<ThemeChoice> id={id} value={current.theme} options={themes} onChange={(theme) => edit(sub, { theme })} />}
        </FieldRow>
        <FieldRow label={t('corvanto.displays_tab.language')}>
          {(id) => <Choice<string> id={id} value={current.locale} options={languageOptions} onChange={(locale) => edit(sub, { locale })} />}
        </FieldRow>
        {sub === 'order' ? (
          <>
            <FieldRow label={t('corvanto.displays_tab.idle_text')}>
              {(id) => <input id={id} type="text" placeholder={loaded.venueName || t('corvanto.displays_tab.venue_name')} value={form.order.idleText} onChange={(e) => edit('order', { idleText: e.target.value })} />}
            </FieldRow>
            <SwitchRow label={t('corvanto.displays_tab.show_logo')} checked={form.order.showLogo} onChange={(showLogo) => edit('order', { showLogo })} />
            {form.order.showLogo ? <LogoRow url={form.order.logoUrl} onChange={(logoUrl) => edit('order', { logoUrl })} /> : null}
            <FieldRow label={t('corvanto.displays_tab.thanks_text')}>
              {(id) => <input id={id} type="text" placeholder={t('corvanto.displays_tab.thanks_placeholder')} value={form.order.thanksText} onChange={(e) => edit('order', { thanksText: e.target.value })} />}
            </FieldRow>
            <SwitchRow label={t('corvanto.displays_tab.show_modifiers')} checked={form.order.showModifiers} onChange={(showModifiers) => edit('order', { showModifiers })} />
            <fieldset className="settings-row" data-settings-field="">
              <legend className="settings-row__label">{t('corvanto.displays_tab.order_kinds')}</legend>
              {ORDER_TYPES.map((kind) => (
                <label key={kind} className="settings-switch">
                  <input type="checkbox" checked={form.order.orderTypes.includes(kind)} onChange={(e) => edit('order', { orderTypes: tickKind(form.order.orderTypes, kind, e.target.checked) })} />
                  <span>{t(`corvanto.displays_tab.kind_${kind}`)}</span>
                </label>
              ))}
            </fieldset>
          </>
        ) : sub === 'pickup' ? (
          <FieldRow label={t('corvanto.displays_tab.ready_expiry')}>
            {(id) => <input id={id} type="text" inputMode="numeric" value={form.pickup.readyExpiry} onChange={(e) => edit('pickup', { readyExpiry: e.target.value })} />}
          </FieldRow>
        ) : (
          <>
            <SwitchRow label={t('corvanto.displays_tab.wall_show_names')} checked={form.cameras.showNames} onChange={(showNames) => edit('cameras', { showNames })} />
            <SwitchRow label={t('corvanto.displays_tab.wall_overlay')} checked={form.cameras.overlay} onChange={(overlay) => edit('cameras', { overlay })} />
            <SwitchRow label={t('corvanto.displays_tab.wall_rotate')} checked={form.cameras.rotate} onChange={(rotate) => edit('cameras', { rotate })} />
            {form.cameras.rotate ? (
              <>
                <FieldRow label={t('corvanto.displays_tab.wall_page_size')}>
                  {(id) => <input id={id} type="text" inputMode="numeric" value={form.cameras.pageSize} onChange={(e) => edit('cameras', { pageSize: e.target.value })} />}
                </FieldRow>
                <FieldRow label={t('corvanto.displays_tab.wall_hold')}>
                  {(id) => <input id={id} type="text" inputMode="numeric" value={form.cameras.rotateSeconds} onChange={(e) => edit('cameras', { rotateSeconds: e.target.value })} />}
                </FieldRow>
              </>
            ) : null}
          </>
        )}
      </section>
      {sub === 'order' ? <OrderDisplayPreview form={form.order} venueName={loaded.venueName} signature={loaded.signature} />
        : sub === 'pickup' ? <PickupBoardPreview form={form.pickup} />
          : <CameraWallPreview form={form.cameras} cameras={loaded.cameras} />}
      </div>
    </div>
  );
}

/** The idle screen's logo: the picture, or the note that the venue's name shows; picked from the
 *  held pictures, or cleared back to the name. */
function LogoRow({ url, onChange }: { url: string; onChange: (url: string) => void }) {
  const { t } = useT();
  const shown = useHeldPictures([url]).get(url);
  const D = 'corvanto.displays_tab.';
  return <PictureRow url={url} shown={shown} onChange={onChange} words={{
    name: t(`${D}logo`), none: t(`${D}idle_shows_name`), picture: t(`${D}logo_picture`), choose: t(`${D}choose_from_gallery`),
    replace: t(`${D}replace`), clear: t(`${D}use_venue_name`), dialog: t(`${D}choose_idle_logo`),
  }} />;
}
