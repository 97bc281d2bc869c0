// "Scale": whether the amount prompt reads a USB scale (saved at once), which HID device it is
// (saved with the page), and a live reading of the saved device.
import { useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { HidScaleInfo } from '../generated/records';
import { useT } from '../i18n/react';
import { useEditedRead } from '../loader';
import { LoadFailedNotice } from '../notices';
import { formatMeasure } from '../order/catalog/pricing';
import { carriesWeight, isStale } from '../order/measure/scale';
import { useScaleReading } from '../order/measure/useScaleReading';
import { failureLine } from '../platform/failure-text';
import { readSetting, readSettingOrNull } from '../platform/client';
import { writeSettingEntries, type SettingEntry } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { translate } from '../i18n/i18n';
import { loadScaleSettings, scaleDeviceEntries, scaleLabel, type ScaleSettings } from './settings';
import { readCountry } from '../fiscal';
import { staffState } from '../staff/state';
import { FieldRow, SwitchRow } from '../ui/settings-rows';
import { useSettingsSection } from '../ui/settings-sections';

const REFRESH_MS = 500;
type Loaded = ScaleSettings & { country: string | null };

async function loadTab(): Promise<Loaded> {
  const [settings, country] = await Promise.all([loadScaleSettings(), readSettingOrNull('venue.country')]);
  return { ...settings, country: readCountry(country) };
}

async function write(entries: readonly SettingEntry[]): Promise<void> {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate('corvanto.sign_in_to_change.scale'));
  await writeSettingEntries(staff.id, entries);
}

function LiveReading({ path }: { path: string }) {
  const { t } = useT();
  const scale = useScaleReading(path || null);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  const reading = scale.reading;
  let body;
  if (!path) body = <p>{t('corvanto.scale_tab.no_device')}</p>;
  else if (scale.error !== null) body = <><p className="settings-error">{scale.error}</p><p className="settings-row__hint">{t('corvanto.scale_tab.udev')}</p></>;
  else if (!reading) body = <p>{t('corvanto.scale.waiting')}</p>;
  else if (isStale(reading.arrivedAt, now)) body = <p>{t('corvanto.scale.quiet')}</p>;
  else {
    const amount = carriesWeight(reading.status) ? `${formatMeasure(reading.valueMilli)} ${t(`corvanto.inventory.measure_sym_${reading.unit}`)}` : '—';
    body = <p><strong>{amount}</strong> · {t(`corvanto.scale.status.${reading.status}`)}</p>;
  }
  return (
    <div className="settings-block" role="status" aria-label={t('corvanto.scale_tab.live')}>
      <p className="settings-block__title">{t('corvanto.scale_tab.live')}</p>
      {body}
    </div>
  );
}

function DevicePicker({ value, onChange }: { value: ScaleSettings; onChange: (s: ScaleSettings) => void }) {
  const { t } = useT();
  const [listed, setListed] = useState<HidScaleInfo[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [every, setEvery] = useState(false);
  const refresh = () =>
    void commands.listHidScales().then((r) => {
      if (r.status === 'ok') {
        setListed(r.data);
        setFailure(null);
      } else {
        setListed([]);
        setFailure(failureLine(r.error, translate, 'settings'));
      }
    });
  useEffect(refresh, []);
  const all = listed ?? [];
  const shown = every ? all : all.filter((d) => d.likely);
  const savedAbsent = value.device !== '' && !shown.some((d) => d.path === value.device);
  return (
    <div className="settings-block">
      <FieldRow label={t('corvanto.scale_tab.device')}>
        {(id) => (
          <select id={id} className="settings-select" value={value.device} onChange={(event) => {
            const picked = all.find((d) => d.path === event.target.value);
            onChange({ ...value, device: event.target.value, deviceSerial: picked?.serialNumber ?? '' });
          }}>
            <option value="">{t('corvanto.scale_tab.no_device')}</option>
            {savedAbsent ? <option value={value.device}>{value.device}</option> : null}
            {shown.map((d) => <option key={d.path} value={d.path}>{scaleLabel(d)}</option>)}
          </select>
        )}
      </FieldRow>
      {failure !== null ? <p className="settings-error" role="alert">{failure}</p>
        : listed !== null && !all.some((d) => d.likely) ? <p className="settings-row__hint">{t('corvanto.scale_tab.none_found')}</p> : null}
      <label className="settings-switch">
        <input type="checkbox" checked={every} onChange={(event) => setEvery(event.target.checked)} />
        <span>{t('corvanto.scale_tab.show_every')}</span>
      </label>
      <button type="button" className="button-outline" onClick={refresh}>{t('corvanto.scale_tab.refresh')}</button>
    </div>
  );
}

export function ScaleTab() {
  const { t } = useT();
  const { read, saved, setSaved, edited: edit, setEdited: setEdit } = useEditedRead(loadTab, 'scale settings', (loaded) => loaded);
  const dirty = !!saved && !!edit && JSON.stringify(scaleDeviceEntries(saved)) !== JSON.stringify(scaleDeviceEntries(edit));
  useSettingsSection('scale', {
    isDirty: dirty,
    problems: [],
    submit: async () => {
      if (!edit || !saved) return;
      await write(scaleDeviceEntries(edit));
      setSaved({ ...saved, device: edit.device.trim(), deviceSerial: edit.deviceSerial.trim() });
    },
    reset: () => saved && setEdit((e) => (e ? { ...e, device: saved.device, deviceSerial: saved.deviceSerial } : e)),
  }, { label: t('corvanto.scale_tab.title') });

  if (read.status === 'failed' && saved === null) return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!saved || !edit) return null;

  const toggle = (on: boolean) => {
    setSaved({ ...saved, enabled: on });
    setEdit({ ...edit, enabled: on });
    write([['scale.enabled', on]]).then(
      () => showToast({ tone: 'success', title: t(on ? 'corvanto.scale_tab.on' : 'corvanto.scale_tab.off') }),
      (failure: unknown) => {
        showToast({ tone: 'error', title: failure instanceof Error && failure.message ? failure.message : t('corvanto.scale_tab.save_failed') });
        void readSetting('scale.enabled').then((stored) => {
          setSaved((s) => (s ? { ...s, enabled: stored === true } : s));
          setEdit((e) => (e ? { ...e, enabled: stored === true } : e));
        }, () => undefined);
      },
    );
  };
  return (
    <div className="settings-stack">
      {saved.country !== 'GE' ? (
        <div className="settings-block settings-warning">
          <p className="settings-block__title">{t('corvanto.scale_tab.trade_title')}</p>
          <p>{t('corvanto.scale_tab.trade_body')}</p>
        </div>
      ) : null}
      <SwitchRow label={t('corvanto.scale_tab.enabled')} checked={edit.enabled} onChange={toggle} />
      <DevicePicker value={edit} onChange={(next) => setEdit({ ...edit, device: next.device, deviceSerial: next.deviceSerial })} />
      <LiveReading path={saved.device} />
    </div>
  );
}
