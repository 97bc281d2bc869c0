// "Scanning", the scanner: whether terminals listen for a scanner (saved at once), how it is
// connected, what ends a scan, and for a serial scanner its port and speed.
import { useEffect, useState } from 'react';

import { commands, type Envelope } from '../generated/bindings';
import type { SerialPortInfo } from '../generated/records';
import { useT } from '../i18n/react';
import { useEditedRead } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readSetting } from '../platform/client';
import { writeSettingEntries, type SettingEntry } from '../platform/settings';
import { showToast } from '../platform/toasts';
import { layoutProblem } from '../scanner/recognize';
import { loadScanSettings, readList, RECOGNIZERS, scanSettingsEntries, SERIAL_BAUDS, type ScanSettings, type Terminator } from '../scanner/settings';
import { staffState } from '../staff/state';
import { Choice, FieldRow, SwitchRow } from '../ui/settings-rows';
import { ScanBench } from './ScanBench';
import { useSettingsSection } from '../ui/settings-sections';
import { isolateLtr, translate } from '../i18n/i18n';

async function write(entries: readonly SettingEntry[]): Promise<void> {
  const staff = staffState.get().staff;
  if (!staff) throw new Error(translate('corvanto.sign_in_to_change.scanning'));
  await writeSettingEntries(staff.id, entries);
}

const portLabel = (p: SerialPortInfo) => {
  const maker = [p.manufacturer, p.product].filter((x): x is string => !!x).join(' ');
  return maker ? `${p.path} — ${maker}` : p.path;
};

function PortPicker({ value, onChange }: { value: string; onChange: (path: string) => void }) {
  const { t } = useT();
  const [ports, setPorts] = useState<SerialPortInfo[] | null>(null);
  const [showAll, setShowAll] = useState(false);
  const scan = () =>
    void commands.listSerialPorts().then((result: Envelope<SerialPortInfo[]>) => setPorts(result.status === 'ok' ? result.data : []));
  useEffect(scan, []);
  const all = ports ?? [];
  const likely = all.filter((p) => p.likely);
  const others = all.length - likely.length;
  const shown = showAll ? all : likely;
  const saved = value !== '' && !all.some((p) => p.path === value || p.stablePath === value);
  return (
    <div className="settings-block">
      <FieldRow label={t('corvanto.scan_tab.port')}>
        {(id) => (
          <select id={id} className="settings-select" value={value} onChange={(event) => onChange(event.target.value)}>
            <option value="">{t('corvanto.scan_tab.port_none')}</option>
            {saved ? <option value={value}>{value}</option> : null}
            {shown.map((p) => (
              <option key={p.path} value={p.stablePath ?? p.path}>{portLabel(p)}</option>
            ))}
          </select>
        )}
      </FieldRow>
      {saved ? <p role="status">{t('corvanto.scan_tab.port_absent', { port: isolateLtr(value) })}</p> : null}
      {ports !== null && likely.length === 0 ? <p className="settings-row__hint">{t('corvanto.scan_tab.no_likely')}</p> : null}
      {others > 0 ? (
        <label className="settings-switch">
          <input type="checkbox" checked={showAll} onChange={(event) => setShowAll(event.target.checked)} />
          <span>{t('corvanto.scan_tab.show_others', { count: others })}</span>
        </label>
      ) : null}
      <button type="button" className="button-outline" onClick={scan}>{t('corvanto.scan_tab.rescan')}</button>
    </div>
  );
}

export function ScanningTab() {
  const { t } = useT();
  const { read, saved, setSaved, edited: edit, setEdited: setEdit } = useEditedRead(loadScanSettings, 'scan settings', (loaded) => loaded);
  const [sourcesText, setSourcesText] = useState<string | null>(null);
  const [sub, setSub] = useState<'settings' | 'test'>('settings');
  const dirty = saved !== null && edit !== null && JSON.stringify(scanSettingsEntries(saved)) !== JSON.stringify(scanSettingsEntries(edit));
  useSettingsSection('scanning', {
    isDirty: dirty,
    problems: edit && layoutProblem(edit.labelLayout) !== null && edit.labelLayout !== '' ? [t(`corvanto.scan_tab.layout_${layoutProblem(edit.labelLayout)}`)] : [],
    submit: async () => {
      if (!edit) return;
      await write(scanSettingsEntries(edit));
      // The tab shows what the terminals will read back, not what was typed.
      const after = { ...(await loadScanSettings()), enabled: saved?.enabled ?? edit.enabled };
      setSaved(after);
      setEdit(after);
      setSourcesText(null);
    },
    reset: () => {
      if (saved) setEdit({ ...saved });
      setSourcesText(null);
    },
  }, { label: t('corvanto.scan_tab.title') });

  if (read.status === 'failed' && saved === null) return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  if (!edit || !saved) return null;
  const change = (patch: Partial<ScanSettings>) => setEdit({ ...edit, ...patch });

  const toggle = (on: boolean) => {
    setSaved({ ...saved, enabled: on });
    setEdit({ ...edit, enabled: on });
    write([['scan.enabled', on]]).then(
      () => showToast({ tone: 'success', title: t(on ? 'corvanto.scan_tab.on' : 'corvanto.scan_tab.off') }),
      (failure: unknown) => {
        showToast({ tone: 'error', title: failure instanceof Error && failure.message ? failure.message : t('corvanto.scan_tab.save_failed') });
        void readSetting('scan.enabled').then(
          (stored) => {
            setSaved((s) => (s ? { ...s, enabled: stored === true } : s));
            setEdit((e) => (e ? { ...e, enabled: stored === true } : e));
          },
          () => undefined,
        );
      },
    );
  };

  const tabs = (
    <div role="tablist" className="settings-subtabs">
      {(['settings', 'test'] as const).map((id) => (
        <button key={id} type="button" role="tab" aria-selected={sub === id} onClick={() => setSub(id)}>{t(`corvanto.scan_tab.sub_${id}`)}</button>
      ))}
    </div>
  );
  if (sub === 'test') {
    return (
      <div className="settings-stack">
        {tabs}
        <ScanBench settings={saved} />
      </div>
    );
  }
  return (
    <div className="settings-stack">
      {tabs}
      <SwitchRow label={t('corvanto.scan_tab.enabled')} checked={edit.enabled} onChange={toggle} />
      <FieldRow label={t('corvanto.scan_tab.connection')} hint={t(edit.transport === 'serial' ? 'corvanto.scan_tab.serial_hint' : 'corvanto.scan_tab.wedge_hint')}>
        {(id) => <Choice<ScanSettings['transport']> id={id} value={edit.transport} options={[
          { value: 'wedge', label: t('corvanto.scan_tab.wedge') },
          { value: 'serial', label: t('corvanto.scan_tab.serial') },
        ]} onChange={(transport) => change({ transport })} />}
      </FieldRow>
      {edit.transport === 'wedge' ? (
        <>
          <FieldRow label={t('corvanto.scan_tab.terminator')}>
            {(id) => <Choice<Terminator> id={id} value={edit.terminator} options={[
              { value: 'enter', label: t('corvanto.scan_tab.terminator_enter') },
              { value: 'tab', label: t('corvanto.scan_tab.terminator_tab') },
              { value: 'none', label: t('corvanto.scan_tab.terminator_none') },
            ]} onChange={(terminator) => change({ terminator })} />}
          </FieldRow>
          <FieldRow label={t(edit.terminator === 'none' ? 'corvanto.scan_tab.idle_none' : 'corvanto.scan_tab.idle_hold')}>
            {(id) => (
              <input id={id} type="number" min={10} max={1000} value={edit.idleMs} onChange={(event) => {
                const n = Number(event.target.value);
                change({ idleMs: Number.isInteger(n) && n >= 10 && n <= 1000 ? n : 60 });
              }} />
            )}
          </FieldRow>
        </>
      ) : (
        <>
          <PortPicker value={edit.serialPort} onChange={(serialPort) => change({ serialPort })} />
          <FieldRow label={t('corvanto.scan_tab.speed')}>
            {(id) => <Choice<number> id={id} value={edit.serialBaud} options={SERIAL_BAUDS.map((b) => ({ value: b, label: String(b) }))} onChange={(serialBaud) => change({ serialBaud })} />}
          </FieldRow>
        </>
      )}
      <Accepts edit={edit} change={change} sourcesText={sourcesText ?? edit.sources.join(', ')} onSources={(text) => {
        setSourcesText(text);
        change({ sources: readList(text) });
      }} />
    </div>
  );
}

const LAYOUT_PRESETS = ['2IIIIIWWWWWC', '2IIIIIPPPPPC', '2IIIIWWWWWWC', '2IIIIPPPPPPC'];

/** What the terminals make of a scan: which readers run, whose tickets count, and the venue's scale label. */
function Accepts({ edit, change, sourcesText, onSources }: {
  edit: ScanSettings; change: (patch: Partial<ScanSettings>) => void; sourcesText: string; onSources: (text: string) => void;
}) {
  const { t } = useT();
  // An empty list runs every reader, so the boxes show it as both ticked and the last one stays ticked.
  const running = edit.recognizers.length === 0 ? [...RECOGNIZERS] : edit.recognizers;
  const flip = (id: string, on: boolean) => {
    const next = RECOGNIZERS.filter((r) => (r === id ? on : running.includes(r)));
    change({ recognizers: next.length === RECOGNIZERS.length ? [] : next });
  };
  const problem = layoutProblem(edit.labelLayout);
  return (
    <div className="settings-block">
      <p className="settings-block__title">{t('corvanto.scan_tab.accepts')}</p>
      {RECOGNIZERS.map((id) => (
        <label key={id} className="settings-switch">
          <input type="checkbox" checked={running.includes(id)} disabled={running.length === 1 && running.includes(id)} onChange={(event) => flip(id, event.target.checked)} />
          <span>{t(`corvanto.scan_tab.recognizer_${id}`)}</span>
        </label>
      ))}
      <FieldRow label={t('corvanto.scan_tab.sources')} hint={t('corvanto.scan_tab.sources_hint')}>
        {(id) => <input id={id} type="text" value={sourcesText} onChange={(event) => onSources(event.target.value)} />}
      </FieldRow>
      <FieldRow label={t('corvanto.scan_tab.handoff_host')} hint={t('corvanto.scan_tab.handoff_host_hint')}>
        {(id) => <input id={id} type="text" value={edit.handoffHost} onChange={(event) => change({ handoffHost: event.target.value })} />}
      </FieldRow>
      <label className="settings-switch">
        <input type="checkbox" checked={edit.confirmOnAdd} onChange={(event) => change({ confirmOnAdd: event.target.checked })} />
        <span>{t('corvanto.scan_tab.confirm_on_add')}</span>
      </label>
      <FieldRow label={t('corvanto.scan_tab.layout')} hint={problem ? t(`corvanto.scan_tab.layout_${problem}`) : t('corvanto.scan_tab.layout_hint')}>
        {(id) => <input id={id} type="text" value={edit.labelLayout} onChange={(event) => change({ labelLayout: event.target.value.toUpperCase().replace(/\s/g, '') })} />}
      </FieldRow>
      <div className="settings-toolbar">
        {LAYOUT_PRESETS.map((preset) => (
          <button key={preset} type="button" className="button-outline" aria-pressed={edit.labelLayout === preset} onClick={() => change({ labelLayout: preset })}>{preset}</button>
        ))}
      </div>
      {edit.labelLayout.includes('W') ? (
        <FieldRow label={t('corvanto.scan_tab.weight_decimals')}>
          {(id) => <Choice<number> id={id} value={edit.labelWeightDecimals} options={[0, 1, 2, 3].map((d) => ({ value: d, label: String(d) }))} onChange={(labelWeightDecimals) => change({ labelWeightDecimals })} />}
        </FieldRow>
      ) : null}
      {edit.labelLayout.includes('P') ? (
        <label className="settings-switch">
          <input type="checkbox" checked={edit.labelPriceWins} onChange={(event) => change({ labelPriceWins: event.target.checked })} />
          <span>{t('corvanto.scan_tab.price_wins')}</span>
        </label>
      ) : null}
    </div>
  );
}
