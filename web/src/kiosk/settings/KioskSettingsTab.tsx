// Settings → Kiosk: what the venue's kiosks sell and how they behave, saved through the settings
// frame's save bar in one write as the person signed in; the maintenance code and the preview act
// at once, outside the draft.
import { useCallback, useEffect, useState } from 'react';

import { weekdayName } from '../../format/dates';
import { commands } from '../../generated/bindings';
import type { ConnectedDevice, DeviceView, KioskMaintenanceLatest, PaymentTerminalDoc, Printer, SettingsRead, StoredKioskHours } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useLoaderInto } from '../../loader';
import { kioskLanguageName } from '../languages';
import { kioskText } from '../menu';
import { DEFAULT_BRAND, readCatalog, type CatalogBrand } from '../../order/catalog/catalog';
import { onAnyEvent, readSettings } from '../../platform/client';
import { kioskMaintenanceCodeSet, unwrapResult, writeSettingEntries } from '../../platform/settings';
import { commandFailureText } from '../../logger';
import { LoadFailedNotice } from '../../notices';
import { normaliseOpeningHours } from '../../venue/hours';
import { settingsActor } from '../../staff/settings-actor';
import { GalleryPicker } from '../../ui/gallery/GalleryPicker';
import { Choice, FieldRow, SwitchRow } from '../../ui/settings-rows';
import { useSettingsSection } from '../../ui/settings-sections';
import { KioskCodeCard } from './KioskCodeCard';
import { KioskMenuEditor } from './KioskMenuEditor';
import { KioskPreviewCard } from './KioskPreviewCard';
import { KioskSkinsCard } from './KioskSkinsCard';
import {
  IMAGE_SECONDS_CHOICES, KIOSK_KINDS, KIOSK_SETTING_KEYS, SCALE_CHOICES, WARNING_CHOICES, closedDays, kioskDraftProblems, kioskMenuRows,
  kioskSettingsWrites, readKioskSettings, toggledKey, type KioskSettingsDraft,
} from './draft';

const S = 'corvanto.kiosk_settings.';
const PAGES = ['general', 'menu', 'look', 'payment', 'kiosks'] as const;
type Page = (typeof PAGES)[number];

type Loaded = {
  draft: KioskSettingsDraft;
  enabled: boolean;
  manualKinds: string[];
  fiscal: boolean;
  catalog: CatalogBrand[];
  languages: string[];
  codeSet: boolean;
  venueHours: StoredKioskHours[];
  weekStart: 'mon' | 'sat' | 'sun' | null;
  pickupBoard: boolean;
  printers: Printer[];
  terminals: PaymentTerminalDoc[];
};

async function loadTab(): Promise<Loaded> {
  const read: SettingsRead = await readSettings([
    ...KIOSK_SETTING_KEYS, 'kiosk.enabled', 'service.manualOrderTypes', 'fiscal.path', 'brands', 'catalog.languages', 'openingHours', 'locale',
    'displays.pickupBoard', 'printers', 'payments.terminals',
  ]);
  const brand = read.brands?.[0]?.slug || DEFAULT_BRAND;
  const [cached, codeSet] = await Promise.all([commands.getCatalog({ brand }).catch(() => null), kioskMaintenanceCodeSet()]);
  let catalog: CatalogBrand[] = [];
  if (cached?.status === 'ok' && cached.data) {
    try {
      catalog = readCatalog(cached.data);
    } catch {
      catalog = [];
    }
  }
  const manual = read['service.manualOrderTypes'];
  return {
    draft: readKioskSettings(read),
    enabled: read['kiosk.enabled'] === true,
    manualKinds: manual && manual.length > 0 ? manual : ['dine_in', 'take_away', 'delivery'],
    fiscal: typeof read['fiscal.path'] === 'string' && read['fiscal.path'] !== '',
    catalog,
    languages: read['catalog.languages'] ?? [],
    codeSet,
    venueHours: normaliseOpeningHours(read.openingHours ?? []),
    weekStart: read.locale?.weekStart ?? null,
    pickupBoard: read['displays.pickupBoard']?.enabled === true,
    printers: read.printers ?? [],
    terminals: read['payments.terminals'] ?? [],
  };
}

type Kiosks = { kiosks: DeviceView[]; connected: Set<string>; latest: Map<string, KioskMaintenanceLatest> };
type KiosksRead = Kiosks & { reload: () => void };

async function loadKiosks(): Promise<Kiosks> {
  const [devices, connected, latest] = await Promise.all([commands.listPairedDevices(), commands.connectedDevices(), commands.getKioskMaintenanceLatest()]);
  const live: ConnectedDevice[] = connected.status === 'ok' ? connected.data : [];
  return {
    kiosks: unwrapResult(devices).filter((d) => d.active && d.role === 'kiosk'),
    connected: new Set(live.map((c) => c.deviceId)),
    latest: new Map((latest.status === 'ok' ? latest.data : []).map((l) => [l.deviceId, l])),
  };
}

function useKiosks(): KiosksRead {
  const [kiosks, setKiosks] = useState<Kiosks>({ kiosks: [], connected: new Set(), latest: new Map() });
  const read = useCallback(() => void loadKiosks().then(setKiosks, () => undefined), []);
  useEffect(() => {
    read();
    return onAnyEvent((event) => {
      if (!event || event.type.startsWith('device.') || event.type === 'kiosk.maintenance' || event.type === 'config.updated') read();
    });
  }, [read]);
  return { ...kiosks, reload: read };
}

const IN_MAINTENANCE = new Set(['unlocked', 'left_kiosk_mode']);
const ACTIONS = new Set(['unlocked', 'locked_out', 'back_to_ordering', 'left_kiosk_mode', 'restarted_app', 'restarted_device', 'shut_down', 're_paired', 'tested_printer', 'installed_update']);

export function KioskSettingsTab({ onOpen }: { onOpen: (tab: string) => void }) {
  const { t, language } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [draft, setDraft] = useState<KioskSettingsDraft | null>(null);
  const [page, setPage] = useState<Page>('general');
  const [picking, setPicking] = useState(false);
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [renameError, setRenameError] = useState<string | null>(null);
  const read = useLoaderInto(loadTab, 'kiosk settings', (data) => {
    setLoaded(data);
    setDraft(data.draft);
  });
  const kiosks = useKiosks();
  const dirty = !!loaded && !!draft && JSON.stringify(loaded.draft) !== JSON.stringify(draft);
  const problems = loaded && draft ? kioskDraftProblems(draft, { manualKinds: loaded.manualKinds }, t) : [];
  useSettingsSection('kiosk', {
    isDirty: dirty,
    problems,
    submit: async () => {
      if (!draft || !loaded) return;
      const actor = settingsActor();
      if (actor === null) throw new Error(t(`${S}sign_in_first`));
      await writeSettingEntries(actor, kioskSettingsWrites(draft));
      setLoaded({ ...loaded, draft });
    },
    reset: () => loaded && setDraft(loaded.draft),
  }, { label: t('corvanto.settings_nav.kiosk') });

  if (read.status === 'failed' && loaded === null) return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!loaded || !draft) return <p role="status">{t('common.loading')}</p>;
  const set = (patch: Partial<KioskSettingsDraft>) => setDraft({ ...draft, ...patch });
  const base = loaded.languages[0] ?? 'en';
  const name = (text: Parameters<typeof kioskText>[0]) => kioskText(text, language, base);

  const sold = KIOSK_KINDS.filter((kind) => loaded.manualKinds.includes(kind));
  const setHours = (hours: StoredKioskHours[]) => set({ hours });
  const closed = closedDays(draft.hours, loaded.weekStart);
  const general = (
    <>
      <section className="settings-block" aria-label={t(`${S}types_title`)}>
        <h3 className="settings-block__title">{t(`${S}types_title`)}</h3>
        {sold.length === 0 ? (
          <div>
            <p>{t(`${S}types_none`)}</p>
            <button type="button" className="till-button till-button--outline" onClick={() => onOpen('orders')}>{t(`${S}open_orders`)}</button>
          </div>
        ) : sold.map((kind) => (
          <label key={kind} className="settings-switch">
            <input type="checkbox" checked={draft.orderTypes.includes(kind)} onChange={(e) => set({ orderTypes: toggledKey(draft.orderTypes, kind, e.target.checked) })} />
            <span>{t(`${S}type_${kind}`)}</span>
          </label>
        ))}
        {loaded.manualKinds.includes('delivery') ? <p className="settings-row__hint">{t(`${S}types_no_delivery`)}</p> : null}
        <p className="settings-row__hint">{t(`${S}types_hint`)}</p>
      </section>
      {draft.payment === 'counter' ? (
        <section className="settings-block" aria-label={t(`${S}kitchen_title`)}>
          <h3 className="settings-block__title">{t(`${S}kitchen_title`)}</h3>
          <SwitchRow label={t(`${S}send_at_confirm`)} hint={t(`${S}send_at_confirm_hint`)} checked={draft.sendAtConfirm} onChange={(on) => set({ sendAtConfirm: on })} />
        </section>
      ) : null}
      <section className="settings-block" aria-label={t(`${S}limits_title`)}>
        <h3 className="settings-block__title">{t(`${S}limits_title`)}</h3>
        <FieldRow label={t(`${S}cap_label`)} hint={t(`${S}cap_hint`)}>
          {(id) => <input id={id} type="text" inputMode="numeric" maxLength={2} value={draft.cap} onChange={(e) => set({ cap: e.target.value.replace(/\D/g, '').slice(0, 2) })} />}
        </FieldRow>
      </section>
      <section className="settings-block" aria-label={t(`${S}hours_title`)}>
        <h3 className="settings-block__title">{t(`${S}hours_title`)}</h3>
        <div className="settings-actions">
          {loaded.venueHours.length > 0 ? <button type="button" className="till-button till-button--outline" onClick={() => setHours([...loaded.venueHours])}>{t(`${S}hours_copy`)}</button> : null}
          {draft.hours.length > 0 ? <button type="button" className="till-button till-button--outline" onClick={() => setHours([])}>{t(`${S}hours_always`)}</button> : null}
        </div>
        {draft.hours.length === 0 ? <p>{t(`${S}hours_none`)}</p> : (
          <ul className="kiosk-hours">
            {draft.hours.map((range, index) => {
              const change = (patch: Partial<StoredKioskHours>) => setHours(draft.hours.map((r, i) => (i === index ? { ...r, ...patch } : r)));
              return (
                <li key={index} className="settings-actions">
                  <select className="settings-select" aria-label={t(`${S}hours_day`)} value={range.day} onChange={(e) => change({ day: Number(e.target.value) })}>
                    {[0, 1, 2, 3, 4, 5, 6].map((day) => <option key={day} value={day}>{weekdayName(day, language)}</option>)}
                  </select>
                  <input type="time" aria-label={t(`${S}hours_open`)} value={range.open} onChange={(e) => change({ open: e.target.value })} />
                  <input type="time" aria-label={t(`${S}hours_close`)} value={range.close} onChange={(e) => change({ close: e.target.value })} />
                  <button type="button" className="till-button till-button--outline" onClick={() => setHours(draft.hours.filter((_, i) => i !== index))}>{t(`${S}remove`)}</button>
                </li>
              );
            })}
          </ul>
        )}
        {draft.hours.length > 0 && closed.length > 0 ? <p>{t(`${S}hours_closed_on`, { days: closed.map((day) => weekdayName(day, language)).join(', ') })}</p> : null}
        <button type="button" className="till-button till-button--outline" onClick={() => setHours([...draft.hours, { day: closed[0] ?? 0, open: '09:00', close: '17:00' }])}>{t(`${S}hours_add`)}</button>
        <p className="settings-row__hint">{t(`${S}hours_hint`)}</p>
      </section>
    </>
  );

  const rows = kioskMenuRows(loaded.catalog, draft.hidden);
  const catalogLanguages = loaded.languages.length > 0 ? loaded.languages : [base];
  const menu = <KioskMenuEditor draft={draft} set={set} rows={rows} languages={catalogLanguages} name={name} />;

  const warningChoices = WARNING_CHOICES.includes(draft.warning.seconds) ? WARNING_CHOICES : [...WARNING_CHOICES, draft.warning.seconds].sort((a, b) => a - b);
  const imageSeconds = draft.screensaver.imageSeconds;
  const secondsChoices = imageSeconds === null || IMAGE_SECONDS_CHOICES.includes(imageSeconds) ? IMAGE_SECONDS_CHOICES : [...IMAGE_SECONDS_CHOICES, imageSeconds].sort((a, b) => a - b);
  const playing = draft.screensaver.mode !== 'off';
  const look = (
    <>
      <FieldRow label={t(`${S}scale_title`)} hint={t(`${S}scale_hint`)}>
        {(id) => <Choice id={id} value={draft.displayScale.percent} options={SCALE_CHOICES.map((p) => ({ value: p, label: `${p} %` }))} onChange={(percent) => set({ displayScale: { ...draft.displayScale, percent } })} />}
      </FieldRow>
      <section className="settings-block" aria-label={t(`${S}saver_title`)}>
        <h3 className="settings-block__title">{t(`${S}saver_title`)}</h3>
        <FieldRow label={t(`${S}saver_playback`)}>
          {(id) => <Choice id={id} value={draft.screensaver.mode} options={['skin', 'still', 'off'].map((m) => ({ value: m, label: t(`${S}saver_mode_${m}`) }))} onChange={(mode) => set({ screensaver: { ...draft.screensaver, mode } })} />}
        </FieldRow>
        <FieldRow label={t(`${S}saver_overlay`)}>
          {(id) => <Choice id={id} value={draft.screensaver.overlay} disabled={!playing} options={['skin', 'full', 'minimal'].map((m) => ({ value: m, label: t(`${S}saver_overlay_${m}`) }))} onChange={(overlay) => set({ screensaver: { ...draft.screensaver, overlay } })} />}
        </FieldRow>
        <FieldRow label={t(`${S}saver_image_seconds`)}>
          {(id) => <Choice id={id} value={imageSeconds === null ? 'skin' : String(imageSeconds)} disabled={!playing}
            options={[{ value: 'skin', label: t(`${S}saver_overlay_skin`) }, ...secondsChoices.map((n) => ({ value: String(n), label: t(`${S}seconds`, { count: n }) }))]}
            onChange={(value) => set({ screensaver: { ...draft.screensaver, imageSeconds: value === 'skin' ? null : Number(value) } })} />}
        </FieldRow>
        <FieldRow label={t(`${S}idle_label`)} hint={t(`${S}idle_hint`)}>
          {(id) => <input id={id} type="text" inputMode="numeric" maxLength={3} value={draft.idle} onChange={(e) => set({ idle: e.target.value.replace(/\D/g, '').slice(0, 3) })} />}
        </FieldRow>
        <SwitchRow label={t(`${S}idle_warning_enabled`)} checked={draft.warning.enabled} onChange={(enabled) => set({ warning: { ...draft.warning, enabled } })} />
        <FieldRow label={t(`${S}idle_warning_duration`)}>
          {(id) => <Choice id={id} value={draft.warning.seconds} disabled={!draft.warning.enabled} options={warningChoices.map((n) => ({ value: n, label: t(`${S}seconds`, { count: n }) }))} onChange={(seconds) => set({ warning: { ...draft.warning, seconds } })} />}
        </FieldRow>
        <p className="settings-row__hint">{t(`${S}idle_preview_note`)}</p>
      </section>
      <KioskSkinsCard languages={catalogLanguages} />
      <section className="settings-block" aria-label={t(`${S}look_title`)}>
        <h3 className="settings-block__title">{t(`${S}look_title`)}</h3>
        <div className="settings-row" data-settings-field="">
          <span className="settings-row__label">{t(`${S}idle_image_label`)}</span>
          <div className="settings-row__control settings-actions">
            {draft.idleImage === '' ? <span>{t(`${S}idle_image_none`)}</span> : <img src={draft.idleImage} alt="" className="kiosk-idle-image" />}
            <button type="button" className="till-button till-button--outline" onClick={() => setPicking(true)}>{t(draft.idleImage === '' ? `${S}idle_image_choose` : `${S}idle_image_replace`)}</button>
            {draft.idleImage !== '' ? <button type="button" className="till-button till-button--outline" onClick={() => set({ idleImage: '' })}>{t(`${S}remove`)}</button> : null}
          </div>
        </div>
        {picking ? <GalleryPicker title={t(`${S}idle_image_label`)} onPick={(url) => { set({ idleImage: url }); setPicking(false); }} onClose={() => setPicking(false)} /> : null}
        <FieldRow label={t(`${S}tile_size_label`)}>
          {(id) => <Choice id={id} value={draft.tileSize} options={(['large', 'compact'] as const).map((x) => ({ value: x, label: t(`${S}tile_${x}`) }))} onChange={(tileSize) => set({ tileSize })} />}
        </FieldRow>
        {catalogLanguages.length > 1 ? (
          <FieldRow label={t(`${S}first_language_label`)}>
            {(id) => <Choice id={id} value={draft.firstLanguage === '' || !catalogLanguages.includes(draft.firstLanguage) ? '' : draft.firstLanguage}
              options={[{ value: '', label: t(`${S}first_language_base`, { language: kioskLanguageName(base) }) }, ...catalogLanguages.slice(1).map((tag) => ({ value: tag, label: kioskLanguageName(tag) }))]}
              onChange={(firstLanguage) => set({ firstLanguage })} />}
          </FieldRow>
        ) : null}
      </section>
      <section className="settings-block" aria-label={t(`${S}attract_title`)}>
        <h3 className="settings-block__title">{t(`${S}attract_title`)}</h3>
        {catalogLanguages.map((tag) => (
          <FieldRow key={tag} label={t(`${S}attract_label`, { language: kioskLanguageName(tag) })}>
            {(id) => <input id={id} type="text" lang={tag} maxLength={200} value={draft.attractText[tag] ?? ''} onChange={(e) => set({ attractText: { ...draft.attractText, [tag]: e.target.value } })} />}
          </FieldRow>
        ))}
        <p className="settings-row__hint">{t(`${S}attract_hint`)}</p>
      </section>
      <section className="settings-block" aria-label={t(`${S}elsewhere_title`)}>
        <h3 className="settings-block__title">{t(`${S}elsewhere_title`)}</h3>
        {(['languages', 'theme', 'photos', 'hardware'] as const).map((k) => <p key={k}>{t(`${S}elsewhere_${k}`)}</p>)}
      </section>
    </>
  );

  const payment = (
    <section className="settings-block" aria-label={t(`${S}payment_title`)}>
      <h3 className="settings-block__title">{t(`${S}payment_title`)}</h3>
      <p><strong>{t(`${S}pay_counter`)}</strong> — {t(`${S}pay_counter_hint`)}</p>
      <p><strong>{t(`${S}pay_kiosk`)}</strong> — {t(`${S}pay_kiosk_hint`)}</p>
      <p>{t(`${S}not_offered`)}</p>
      <ul>
        <li>{t(`${S}hold_no_driver`)}</li>
        {loaded.fiscal ? <li>{t(`${S}hold_fiscal_register`)}</li> : null}
      </ul>
      {draft.payment === 'kiosk' ? (
        <div className="settings-warning">
          <p>{t(`${S}stored_kiosk`)}</p>
          <button type="button" className="till-button till-button--outline" onClick={() => set({ payment: 'counter' })}>{t(`${S}use_counter`)}</button>
        </div>
      ) : null}
    </section>
  );

  const names = kiosks.kiosks.map((k) => k.name.trim().toLowerCase());
  const rename = async (deviceId: string, typed: string) => {
    setRenameError(null);
    const answer = await commands.renameDevice({ deviceId, name: typed.trim(), actorStaffId: settingsActor() ?? '' }).catch((e: unknown) => ({ status: 'error' as const, error: e }));
    if (answer.status === 'ok') {
      setRenaming(null);
      kiosks.reload();
    } else setRenameError(commandFailureText(answer.error));
  };
  const kioskList = (
    <>
      <section className="settings-block" aria-label={t(`${S}kiosks_title`)}>
        <h3 className="settings-block__title">{t(`${S}kiosks_title`)}</h3>
        {kiosks.kiosks.length === 0 ? <p>{t(`${S}no_kiosk`)}</p> : (
          <ul>
            {kiosks.kiosks.map((k) => {
              const latest = kiosks.latest.get(k.id);
              const action = latest ? (ACTIONS.has(latest.action) ? t(`${S}action_${latest.action}`) : latest.action) : null;
              const printer = loaded.printers.find((p) => p.ownerDeviceId === k.id);
              const terminal = loaded.terminals.find((p) => p.ownerDeviceId === k.id);
              const own = draft.displayScale.devices[k.id];
              return (
                <li key={k.id}>
                  {renaming?.id === k.id ? (
                    <span className="settings-actions">
                      <input type="text" aria-label={t(`${S}rename_label`)} maxLength={200} value={renaming.name} onChange={(e) => setRenaming({ id: k.id, name: e.target.value })} />
                      <button type="button" className="till-button till-button--primary" disabled={renaming.name.trim() === ''} onClick={() => void rename(k.id, renaming.name)}>{t(`${S}save_name`)}</button>
                      <button type="button" className="till-button till-button--outline" onClick={() => setRenaming(null)}>{t('common.cancel')}</button>
                    </span>
                  ) : (
                    <span className="settings-actions">
                      <strong>{k.name}</strong>
                      <button type="button" className="till-button till-button--outline" onClick={() => setRenaming({ id: k.id, name: k.name })}>{t(`${S}rename`)}</button>
                    </span>
                  )}
                  <p>
                    {t(kiosks.connected.has(k.id) ? `${S}connected` : `${S}not_connected`)}
                    {latest && IN_MAINTENANCE.has(latest.action) ? <> · {t('corvanto.kiosk_door.in_maintenance')}</> : null}
                  </p>
                  {names.filter((n) => n === k.name.trim().toLowerCase()).length > 1 ? <p className="settings-row__hint">{t(`${S}same_name`)}</p> : null}
                  <p className="settings-row__hint">{t(`${S}printer`)}: {printer ? (printer.name || printer.id) : t(`${S}none`)}</p>
                  <p className="settings-row__hint">{t(`${S}terminal`)}: {terminal ? (terminal.label || terminal.id) : t(`${S}none`)}</p>
                  <p className="settings-row__hint">{t(`${S}last_maintenance`)}: {latest ? `${action ?? ''}, ${new Date(latest.occurredAt).toLocaleString(language)}` : t(`${S}never`)}</p>
                  <FieldRow label={t(`${S}kiosk_scale`)}>
                    {(id) => <Choice id={id} value={own === undefined ? 0 : own}
                      options={[{ value: 0, label: t(`${S}kiosk_scale_default`, { percent: draft.displayScale.percent }) }, ...SCALE_CHOICES.map((p) => ({ value: p, label: `${p} %` }))]}
                      onChange={(percent) => {
                        const devices = { ...draft.displayScale.devices };
                        if (percent === 0) delete devices[k.id];
                        else devices[k.id] = percent;
                        set({ displayScale: { ...draft.displayScale, devices } });
                      }} />}
                  </FieldRow>
                </li>
              );
            })}
          </ul>
        )}
        {renameError ? <p className="settings-error" role="alert">{renameError}</p> : null}
        <div className="settings-actions">
          <button type="button" className="till-button till-button--outline" onClick={() => onOpen('printers')}>{t(`${S}open_printers`)}</button>
          <button type="button" className="till-button till-button--outline" onClick={() => onOpen('payments')}>{t(`${S}open_terminals`)}</button>
          <button type="button" className="till-button till-button--outline" onClick={() => onOpen('devices')}>{t(`${S}open_devices`)}</button>
        </div>
      </section>
      <KioskCodeCard codeSet={loaded.codeSet} onChanged={(codeSet) => setLoaded({ ...loaded, codeSet })} />
    </>
  );

  const shown: Record<Page, JSX.Element> = { general, menu, look, payment, kiosks: kioskList };
  return (
    <div className="settings-stack">
      <div className="settings-block">
        <p>{t(loaded.enabled ? `${S}module_on` : `${S}module_off`)}</p>
        <button type="button" className="till-button till-button--outline" onClick={() => onOpen('modules')}>{t(`${S}open_modules`)}</button>
      </div>
      <KioskPreviewCard kiosks={kiosks.kiosks} unsaved={dirty} />
      {!loaded.pickupBoard ? (
        <div className="settings-block">
          <p>{t(`${S}pickup_off`)}</p>
          <button type="button" className="till-button till-button--outline" onClick={() => onOpen('displays')}>{t(`${S}pickup_open`)}</button>
        </div>
      ) : null}
      <div className="settings-actions" role="tablist" aria-label={t('corvanto.settings_nav.kiosk')}>
        {PAGES.map((p) => (
          <button key={p} type="button" role="tab" aria-selected={page === p} className="till-button till-button--outline" aria-pressed={page === p} onClick={() => setPage(p)}>
            {t(`${S}page_${p}`)}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={t(`${S}page_${page}`)}>{shown[page]}</div>
    </div>
  );
}
