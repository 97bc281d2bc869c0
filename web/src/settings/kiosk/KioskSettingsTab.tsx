// Settings → Kiosk: what the venue's kiosks sell and how they behave, saved through the settings
// frame's save bar in one write as the person signed in; the maintenance code and the preview act
// at once, outside the draft.
import { useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';
import type { ConnectedDevice, DeviceView, KioskMaintenanceLatest, SettingsRead } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useLoaderInto } from '../../loader';
import { kioskText } from '../../kiosk/menu';
import { DEFAULT_BRAND, readCatalog, type CatalogBrand } from '../../order/catalog/catalog';
import { onAnyEvent, readSettings } from '../../platform/client';
import { kioskMaintenanceCodeSet, unwrapResult, writeSettingEntries } from '../../platform/settings';
import { LoadFailedNotice } from '../../notices';
import { settingsActor } from '../actor';
import { Choice, FieldRow, SwitchRow } from '../rows';
import { useSettingsSection } from '../sections';
import { KioskCodeCard } from './KioskCodeCard';
import { KioskPreviewCard } from './KioskPreviewCard';
import {
  KIOSK_KINDS, KIOSK_SETTING_KEYS, SCALE_CHOICES, WARNING_CHOICES, kioskDraftProblems, kioskMenuRows, kioskSettingsWrites, readKioskSettings,
  toggledKey, type KioskSettingsDraft,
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
};

async function loadTab(): Promise<Loaded> {
  const read: SettingsRead = await readSettings([...KIOSK_SETTING_KEYS, 'kiosk.enabled', 'service.manualOrderTypes', 'fiscal.path', 'brands', 'catalog.languages']);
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
  };
}

type Kiosks = { kiosks: DeviceView[]; connected: Set<string>; latest: Map<string, KioskMaintenanceLatest> };

async function loadKiosks(): Promise<Kiosks> {
  const [devices, connected, latest] = await Promise.all([commands.listPairedDevices(), commands.connectedDevices(), commands.getKioskMaintenanceLatest()]);
  const live: ConnectedDevice[] = connected.status === 'ok' ? connected.data : [];
  return {
    kiosks: unwrapResult(devices).filter((d) => d.active && d.role === 'kiosk'),
    connected: new Set(live.map((c) => c.deviceId)),
    latest: new Map((latest.status === 'ok' ? latest.data : []).map((l) => [l.deviceId, l])),
  };
}

function useKiosks(): Kiosks {
  const [kiosks, setKiosks] = useState<Kiosks>({ kiosks: [], connected: new Set(), latest: new Map() });
  useEffect(() => {
    const read = () => void loadKiosks().then(setKiosks, () => undefined);
    read();
    return onAnyEvent((event) => {
      if (!event || event.type.startsWith('device.') || event.type === 'kiosk.maintenance' || event.type === 'config.updated') read();
    });
  }, []);
  return kiosks;
}

const IN_MAINTENANCE = new Set(['unlocked', 'left_kiosk_mode']);
const ACTIONS = new Set(['unlocked', 'locked_out', 'back_to_ordering', 'left_kiosk_mode', 'restarted_app', 'restarted_device', 'shut_down', 're_paired', 'tested_printer', 'installed_update']);

export function KioskSettingsTab({ onOpen }: { onOpen: (tab: string) => void }) {
  const { t, language } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [draft, setDraft] = useState<KioskSettingsDraft | null>(null);
  const [page, setPage] = useState<Page>('general');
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
  const general = (
    <>
      <section className="settings-block" aria-label={t(`${S}types_title`)}>
        <h3 className="settings-block__title">{t(`${S}types_title`)}</h3>
        {sold.length === 0 ? <p>{t(`${S}types_none`)}</p> : sold.map((kind) => (
          <label key={kind} className="settings-switch">
            <input type="checkbox" checked={draft.orderTypes.includes(kind)} onChange={(e) => set({ orderTypes: toggledKey(draft.orderTypes, kind, e.target.checked) })} />
            <span>{t(`${S}type_${kind}`)}</span>
          </label>
        ))}
        {loaded.manualKinds.includes('delivery') ? <p className="settings-row__hint">{t(`${S}types_no_delivery`)}</p> : null}
        <p className="settings-row__hint">{t(`${S}types_hint`)}</p>
      </section>
      {draft.payment === 'counter' ? (
        <SwitchRow label={t(`${S}send_at_confirm`)} hint={t(`${S}send_at_confirm_hint`)} checked={draft.sendAtConfirm} onChange={(on) => set({ sendAtConfirm: on })} />
      ) : null}
      <FieldRow label={t(`${S}cap_label`)} hint={t(`${S}cap_hint`)}>
        {(id) => <input id={id} type="text" inputMode="numeric" maxLength={2} value={draft.cap} onChange={(e) => set({ cap: e.target.value.replace(/\D/g, '').slice(0, 2) })} />}
      </FieldRow>
      <section className="settings-block" aria-label={t(`${S}hours_title`)}>
        <h3 className="settings-block__title">{t(`${S}hours_title`)}</h3>
        <p>{draft.hours.length === 0 ? t(`${S}hours_none`) : t(`${S}hours_count`, { count: draft.hours.length })}</p>
        {draft.hours.length > 0 ? <button type="button" className="till-button till-button--outline" onClick={() => set({ hours: [] })}>{t(`${S}hours_always`)}</button> : null}
        <p className="settings-row__hint">{t(`${S}hours_hint`)}</p>
      </section>
    </>
  );

  const rows = kioskMenuRows(loaded.catalog, draft.hidden);
  const menu = (
    <section className="settings-block" aria-label={t(`${S}hidden_title`)}>
      <h3 className="settings-block__title">{t(`${S}hidden_title`)}</h3>
      {rows.length === 0 ? <p>{t(`${S}hidden_empty`)}</p> : (
        <ul className="kiosk-hidden-rows">
          {rows.map((row) => {
            const ticked = row.underHidden || draft.hidden.categories.includes(row.key);
            const count = t(`${S}item_count`, { count: row.items.length }) + (row.withheld > 0 ? ` · ${t(`${S}withheld_count`, { count: row.withheld })}` : '');
            return (
              <li key={row.key} style={{ paddingInlineStart: `${row.depth * 1.5}rem` }}>
                <label className="settings-switch">
                  <input type="checkbox" checked={ticked} disabled={row.underHidden}
                    onChange={(e) => set({ hidden: { ...draft.hidden, categories: toggledKey(draft.hidden.categories, row.key, e.target.checked) } })} />
                  <span>{name(row.title)}</span>
                </label>
                <span className="settings-row__hint"> {row.underHidden ? t(`${S}hidden_with_above`) : count}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );

  const warningChoices = WARNING_CHOICES.includes(draft.warning.seconds) ? WARNING_CHOICES : [...WARNING_CHOICES, draft.warning.seconds].sort((a, b) => a - b);
  const playing = draft.screensaver.mode !== 'off';
  const look = (
    <>
      <FieldRow label={t(`${S}scale_title`)} hint={t(`${S}scale_hint`)}>
        {(id) => <Choice id={id} value={draft.displayScale.percent} options={SCALE_CHOICES.map((p) => ({ value: p, label: `${p} %` }))} onChange={(percent) => set({ displayScale: { ...draft.displayScale, percent } })} />}
      </FieldRow>
      <FieldRow label={t(`${S}saver_playback`)}>
        {(id) => <Choice id={id} value={draft.screensaver.mode} options={['skin', 'still', 'off'].map((m) => ({ value: m, label: t(`${S}saver_mode_${m}`) }))} onChange={(mode) => set({ screensaver: { ...draft.screensaver, mode } })} />}
      </FieldRow>
      <FieldRow label={t(`${S}saver_overlay`)}>
        {(id) => <Choice id={id} value={draft.screensaver.overlay} disabled={!playing} options={['skin', 'full', 'minimal'].map((m) => ({ value: m, label: t(`${S}saver_overlay_${m}`) }))} onChange={(overlay) => set({ screensaver: { ...draft.screensaver, overlay } })} />}
      </FieldRow>
      <FieldRow label={t(`${S}idle_label`)} hint={t(`${S}idle_hint`)}>
        {(id) => <input id={id} type="text" inputMode="numeric" maxLength={3} value={draft.idle} onChange={(e) => set({ idle: e.target.value.replace(/\D/g, '').slice(0, 3) })} />}
      </FieldRow>
      <SwitchRow label={t(`${S}idle_warning_enabled`)} checked={draft.warning.enabled} onChange={(enabled) => set({ warning: { ...draft.warning, enabled } })} />
      <FieldRow label={t(`${S}idle_warning_duration`)}>
        {(id) => <Choice id={id} value={draft.warning.seconds} disabled={!draft.warning.enabled} options={warningChoices.map((s) => ({ value: s, label: t(`${S}seconds`, { count: s }) }))} onChange={(seconds) => set({ warning: { ...draft.warning, seconds } })} />}
      </FieldRow>
      <p className="settings-row__hint">{t(`${S}idle_preview_note`)}</p>
      <FieldRow label={t(`${S}tile_size_label`)}>
        {(id) => <Choice id={id} value={draft.tileSize} options={(['large', 'compact'] as const).map((s) => ({ value: s, label: t(`${S}tile_${s}`) }))} onChange={(tileSize) => set({ tileSize })} />}
      </FieldRow>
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
  const kioskList = (
    <>
      <section className="settings-block" aria-label={t(`${S}kiosks_title`)}>
        <h3 className="settings-block__title">{t(`${S}kiosks_title`)}</h3>
        {kiosks.kiosks.length === 0 ? <p>{t(`${S}no_kiosk`)}</p> : (
          <ul>
            {kiosks.kiosks.map((k) => {
              const latest = kiosks.latest.get(k.id);
              const action = latest ? (ACTIONS.has(latest.action) ? t(`${S}action_${latest.action}`) : latest.action) : null;
              return (
                <li key={k.id}>
                  <strong>{k.name}</strong> · {t(kiosks.connected.has(k.id) ? `${S}connected` : `${S}not_connected`)}
                  {latest && IN_MAINTENANCE.has(latest.action) ? <> · {t('corvanto.kiosk_door.in_maintenance')}</> : null}
                  {names.filter((n) => n === k.name.trim().toLowerCase()).length > 1 ? <p className="settings-row__hint">{t(`${S}same_name`)}</p> : null}
                  <p className="settings-row__hint">{t(`${S}last_maintenance`)}: {latest ? `${action ?? ''}, ${new Date(latest.occurredAt).toLocaleString(language)}` : t(`${S}never`)}</p>
                </li>
              );
            })}
          </ul>
        )}
        <div className="settings-actions">
          <button type="button" className="till-button till-button--outline" onClick={() => onOpen('printers')}>{t(`${S}open_printers`)}</button>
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
