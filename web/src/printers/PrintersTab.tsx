// "Printers": every printer the venue prints to, what each prints and which device drives it, the
// questions that tell whether one answers, and the cash drawer. The list is written whole at each
// add, edit and removal; the drawer waits for the save bar.
import { useState } from 'react';

import { pageDocOf, renderPageDoc, sheetOf } from '../documents/page';
import { buzzerOps, charsetSample, testPageOps } from '../documents/roll';
import { sampleOrder } from '../documents/sample-order';
import { moneySettings } from '../format/money';
import { commands } from '../generated/bindings';
import type { LegalEntityDoc, SystemPrinterInfo, UsbDeviceInfo } from '../generated/records';
import { useT } from '../i18n/react';
import { useLoaderInto } from '../loader';
import { LoadFailedNotice } from '../notices';
import { readDocumentSetup, setupAmounts } from '../documents/document-setup';
import { readSettingOrNull, readSettings } from '../platform/client';
import { writeSetting } from '../platform/settings';
import { settingsActor } from '../staff/settings-actor';
import { showToast } from '../platform/toasts';
import { printTarget } from '../printing/choice';
import { drawerRecordOf, printerRecordsOf, type DrawerRecord, type PrinterRecord } from '../printing/config';
import { fireDrawer, recorder, sendOps, thisPrintDevice } from '../printing/jobs';
import { askPrinterLanguage, printTestLabel } from '../printing/labels';
import { printPdf } from '../printing/pages';
import { staffState } from '../staff/state';
import { useSettingsSection } from '../ui/settings-sections';
import { PrinterEditor } from './PrinterEditor';
import {
  badgeOf, connectionSummary, hex4, IDENTITY_QUESTIONS, identityLines, identityText, isLabelPrinter, newPrinter, paperSummary, statusOf, uniqueName,
  type Identity, type PrinterStatus,
} from './rules';
import './printers.css';

type Loaded = { printers: PrinterRecord[]; drawer: DrawerRecord | null; venueName: string | null; entity: LegalEntityDoc | null; devices: { id: string; name: string }[] };
export type Attached = { key: string; label: string; detail: string; usb?: UsbDeviceInfo; queue?: string };
type Asked = { identity: Identity; status: PrinterStatus | null; at: number };

async function readAll(): Promise<Loaded> {
  const [read, paired] = await Promise.all([
    readSettings(['printers', 'drawer', 'venue.name', 'venue.legalEntity']),
    // The devices a printer may be driven by; a listing that fails offers the master alone.
    commands.listPairedDevices().then((r) => (r.status === 'ok' ? r.data : []), () => []),
  ]);
  return {
    printers: printerRecordsOf(read.printers),
    drawer: drawerRecordOf(read.drawer),
    venueName: read['venue.name'] ?? null,
    entity: read['venue.legalEntity'] ?? null,
    devices: paired.filter((d) => d.active && d.role !== 'master').map((d) => ({ id: d.id, name: d.name.trim() || d.id })),
  };
}

/** The legal entity's names and address, the texts the test page tries each character set on. */
function entityOf(value: LegalEntityDoc | null): Parameters<typeof charsetSample>[1] {
  if (!value) return null;
  const translations: Record<string, { name: string | null; address: string | null }> = {};
  for (const [language, words] of Object.entries(value.translations ?? {})) translations[language] = { name: words.name, address: words.address };
  return { name: value.name, address: value.address, translations };
}

const shownDrawer = (drawer: DrawerRecord | null): DrawerRecord => drawer ?? { printerId: '', kickOn: ['cash_tender'] };
const KICKS = ['cash_tender', 'register_open', 'register_close'] as const;

export function attachedEntries(usb: readonly UsbDeviceInfo[], queues: readonly SystemPrinterInfo[]): Attached[] {
  return [
    ...usb.map((u) => ({ key: `usb:${hex4(u.vendorId)}:${hex4(u.productId)}`, label: u.description, detail: `USB · ${hex4(u.vendorId)}:${hex4(u.productId)}`, usb: u })),
    ...queues.map((q) => ({ key: `local:${q.name.toLowerCase()}`, label: q.name, detail: `Print queue · ${q.portName || q.name}${q.driverName ? ` · ${q.driverName}` : ''}`, queue: q.name })),
  ];
}

const keyOf = (p: PrinterRecord) =>
  p.transport === 'usb' ? `usb:${hex4(p.vendorId)}:${hex4(p.productId)}` : p.transport === 'local' ? `local:${(p.address ?? '').toLowerCase()}` : '';

async function ask(printer: PrinterRecord, payload: number[]): Promise<number[] | null> {
  const read = await commands.queryPrinter({ printerId: printer.id, payload, timeoutMs: 1500 });
  return read.status === 'ok' && read.data.length > 0 ? read.data : null;
}

export function PrintersTab() {
  const { t } = useT();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [printers, setPrinters] = useState<PrinterRecord[]>([]);
  const [savedDrawer, setSavedDrawer] = useState<DrawerRecord | null>(null);
  const [drawer, setDrawer] = useState<DrawerRecord>(shownDrawer(null));
  const [editing, setEditing] = useState<{ record: PrinterRecord; fresh: boolean } | null>(null);
  const [editError, setEditError] = useState<string | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  const [asked, setAsked] = useState<Record<string, Asked>>({});
  const [asking, setAsking] = useState<string | null>(null);
  const [attached, setAttached] = useState<{ entries: Attached[]; usbFailed: boolean } | null>(null);
  const [scanning, setScanning] = useState(false);
  const [usb, setUsb] = useState<UsbDeviceInfo[]>([]);
  const [queues, setQueues] = useState<SystemPrinterInfo[]>([]);

  const scan = async () => {
    setScanning(true);
    const [u, q] = await Promise.all([commands.listUsbDevices().catch(() => null), commands.listSystemPrinters().catch(() => null)]);
    const usbList = u && u.status === 'ok' ? u.data : [];
    const queueList = q && q.status === 'ok' ? q.data : [];
    setUsb(usbList);
    setQueues(queueList);
    setAttached({ entries: attachedEntries(usbList, queueList), usbFailed: !u || u.status !== 'ok' });
    setScanning(false);
  };
  const read = useLoaderInto(readAll, 'printer settings', (data) => {
    setLoaded(data);
    setPrinters(data.printers);
    setSavedDrawer(data.drawer);
    setDrawer(shownDrawer(data.drawer));
    void scan();
  });

  const drawerDirty = JSON.stringify(drawer) !== JSON.stringify(shownDrawer(savedDrawer));
  useSettingsSection('printers.drawer', {
    isDirty: drawerDirty,
    problems: drawerDirty && drawer.printerId === '' ? [t('corvanto.printers.drawer_needs_printer')] : [],
    submit: async () => {
      await writeSetting(settingsActor(), 'drawer', drawer);
      setSavedDrawer(drawer);
    },
    reset: () => setDrawer(shownDrawer(savedDrawer)),
  }, { label: t('corvanto.printers.drawer_section') });

  if (read.status === 'failed' && loaded === null)
    return <LoadFailedNotice title={t('corvanto.printers.unreadable')} detail={read.error} onRetry={read.reload} />;
  if (!loaded) return null;

  const saveList = async (list: PrinterRecord[]): Promise<boolean> => {
    try {
      await writeSetting(settingsActor(), 'printers', list);
      setPrinters(list);
      return true;
    } catch (error) {
      const text = error instanceof Error && error.message ? error.message : t('corvanto.printers.save_failed');
      showToast({ tone: 'error', title: text });
      setEditError(text);
      return false;
    }
  };
  const saveEdited = async (record: PrinterRecord) => {
    if (record.name.trim() === '') {
      setEditError(t('corvanto.printers.name_first'));
      return;
    }
    const list = printers.some((p) => p.id === record.id) ? printers.map((p) => (p.id === record.id ? record : p)) : [...printers, record];
    if (await saveList(list)) setEditing(null);
  };
  const openEditor = (record: PrinterRecord, fresh: boolean) => {
    setEditError(null);
    setEditing({ record, fresh });
  };
  const addAttached = (entry: Attached) => {
    const base = { ...newPrinter(), name: uniqueName(entry.label, printers) };
    const { port: _port, ...rest } = base;
    const record: PrinterRecord = entry.usb
      ? { ...rest, transport: 'usb', vendorId: entry.usb.vendorId, productId: entry.usb.productId }
      : { ...rest, transport: 'local', address: entry.queue ?? '' };
    openEditor(record, true);
  };

  const noAddress = (p: PrinterRecord) => showToast({ tone: 'error', title: t('corvanto.printers.no_address', { name: p.name }) });
  const testPrint = async (p: PrinterRecord) => {
    if (isLabelPrinter(p)) {
      try {
        await printTestLabel(p);
        showToast({ tone: 'success', title: t('corvanto.printers.test_label_sent', { name: p.name }) });
      } catch (error) {
        showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t('corvanto.printers.test_failed', { name: p.name }) });
      }
      return;
    }
    if (p.transport === 'document') {
      try {
        const [setup, country] = await Promise.all([readDocumentSetup(), readSettingOrNull('venue.country')]);
        const format = setupAmounts(setup);
        const sheet = sheetOf(p.sheet, country);
        const doc = pageDocOf({ order: sampleOrder(new Date().toISOString(), moneySettings().digits), variant: 'receipt', copy: false, settings: setup.settings, ctx: setup.ctx, layout: {}, sheet, format, stamp: null });
        await printPdf(p, await renderPageDoc(doc), sheet, 'Corvanto test page');
        showToast({ tone: 'success', title: t('corvanto.printers.test_page_sent', { name: p.name }) });
      } catch (error) {
        showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t('corvanto.printers.test_page_failed', { name: p.name }) });
      }
      return;
    }
    const target = printTarget(p);
    if (!target) return noAddress(p);
    const failure = await sendOps(p, testPageOps(p, new Date().toISOString(), charsetSample(loaded.venueName, entityOf(loaded.entity))));
    showToast(failure === null ? { tone: 'success', title: t('corvanto.printers.test_sent', { name: p.name }) } : { tone: 'error', title: t('corvanto.printers.test_print_failed', { name: p.name }) });
  };
  const buzz = async (p: PrinterRecord) => {
    const target = printTarget(p);
    if (!target) return noAddress(p);
    const failure = await sendOps(p, buzzerOps());
    showToast(failure === null ? { tone: 'success', title: t('corvanto.printers.buzzer_sent', { name: p.name }) } : { tone: 'error', title: t('corvanto.printers.buzzer_failed', { name: p.name }) });
  };
  const identify = async (p: PrinterRecord) => {
    setAsking(p.id);
    try {
      const target = printTarget(p);
      if (isLabelPrinter(p)) {
        const answer = target ? await askPrinterLanguage({ printerId: p.id }) : { tspl: null, zpl: null };
        const line = answer.tspl !== null ? t('corvanto.printers.answers_in', { language: 'TSPL', reply: answer.tspl })
          : answer.zpl !== null ? t('corvanto.printers.answers_in', { language: 'ZPL', reply: answer.zpl }) : t('corvanto.printers.answers_neither');
        showToast({ tone: 'info', title: line });
        return;
      }
      const identity: Identity = {};
      let first: number[] | null = null;
      let second: number[] | null = null;
      if (target) {
        for (const [field, n] of IDENTITY_QUESTIONS) {
          const answer = await ask(p, [0x1d, 0x49, n]);
          const text = answer ? identityText(answer) : '';
          if (text) identity[field] = text;
        }
        first = await ask(p, [0x10, 0x04, 0x01]);
        second = await ask(p, [0x10, 0x04, 0x04]);
      }
      const status = statusOf(first, second);
      setAsked((all) => ({ ...all, [p.id]: { identity, status, at: Date.now() } }));
      if (Object.keys(identity).length === 0 && status === null) showToast({ tone: 'info', title: t('corvanto.printers.answers_nothing', { name: p.name }) });
    } catch (error) {
      showToast({ tone: 'error', title: error instanceof Error && error.message ? error.message : t('corvanto.printers.unreachable') });
    } finally {
      setAsking(null);
    }
  };
  const testKick = async () => {
    const printer = printers.find((p) => p.id === drawer.printerId);
    const target = printer ? printTarget(printer) : null;
    if (!printer || !target) {
      showToast({ tone: 'error', title: t('corvanto.printers.pick_drawer_printer') });
      return;
    }
    const failure = await fireDrawer(printer, staffState.get().staff?.id ?? '');
    if (failure !== null) {
      showToast({ tone: 'error', title: t('corvanto.printers.kick_failed') });
      return;
    }
    showToast({ tone: 'success', title: t('corvanto.printers.kick_sent', { name: printer.name }) });
    await recorder(await thisPrintDevice())('drawer.record_open', { trigger: 'test' });
  };

  const roleChips = (p: PrinterRecord) => {
    if (isLabelPrinter(p)) return [t('corvanto.printers.label_printer')];
    if (p.transport === 'document') return [t('corvanto.printers.office_paper')];
    const roles = p.roles ?? [];
    return roles.length ? roles.map((r) => t(`corvanto.printers.role_${r}`)) : [t('corvanto.printers.prints_nothing')];
  };
  const driver = (p: PrinterRecord) => (!p.ownerDeviceId || p.ownerDeviceId === 'master' ? t('corvanto.printers.owner_master')
    : loaded.devices.find((d) => d.id === p.ownerDeviceId)?.name ?? p.ownerDeviceId);
  const askedLines = (a: Asked) => {
    const minutes = Math.floor((Date.now() - a.at) / 60000);
    const when = minutes < 1 ? t('corvanto.printers.asked_now') : minutes < 60 ? t('corvanto.printers.asked_minutes', { count: minutes })
      : minutes < 720 ? t('corvanto.printers.asked_hours', { count: Math.floor(minutes / 60) }) : t('corvanto.printers.asked_long_ago');
    return [...identityLines(a.identity), when];
  };
  const kickOn = drawer.kickOn ?? [];

  return (
    <div className="settings-stack printers-tab">
      <section className="settings-block" aria-labelledby="printers-list-title">
        <div className="printers-tab__head">
          <h2 id="printers-list-title" className="settings-row__label">{t('corvanto.printers.list_title')}</h2>
          <button type="button" onClick={() => openEditor(newPrinter(), true)}>{t('corvanto.printers.add')}</button>
        </div>
        {printers.length === 0 ? <p>{t('corvanto.printers.none_yet')}</p> : null}
        <ul className="settings-list">
          {printers.map((p) => {
            const result = asked[p.id];
            const shownName = p.name.trim() || p.id;
            return (
              <li key={p.id} className="printers-row" role="group" aria-label={shownName}>
                <div className="printers-row__title">
                  <strong>{shownName}</strong>
                  {result ? <span className="settings-badge printers-row__badge" role="status">{badgeOf(result.status)}</span> : null}
                </div>
                <p className="printers-row__summary">{[connectionSummary(p), paperSummary(p), driver(p)].join(' · ')}</p>
                <ul className="settings-chips">{roleChips(p).map((chip) => <li key={chip} className="settings-badge">{chip}</li>)}</ul>
                {result ? <ul className="printers-row__asked">{askedLines(result).map((l) => <li key={l}>{l}</li>)}</ul> : null}
                {removing === p.id ? (
                  <div className="settings-actions" role="group" aria-label={t('corvanto.printers.remove_question', { name: shownName })}>
                    <span>{t('corvanto.printers.remove_question', { name: shownName })}</span>
                    <button type="button" className="button-danger" onClick={() => void saveList(printers.filter((x) => x.id !== p.id)).then(() => setRemoving(null))}>{t('corvanto.printers.remove_it')}</button>
                    <button type="button" className="button-outline" onClick={() => setRemoving(null)}>{t('corvanto.printers.keep_it')}</button>
                  </div>
                ) : (
                  <div className="settings-actions">
                    <button type="button" className="button-outline" onClick={() => void testPrint(p)}>{t('corvanto.printers.test_print')}</button>
                    {!isLabelPrinter(p) && p.transport !== 'document' ? <button type="button" className="button-outline" onClick={() => void buzz(p)}>{t('corvanto.printers.buzzer')}</button> : null}
                    {p.transport !== 'document' ? (
                      <button type="button" className="button-outline" disabled={asking === p.id} onClick={() => void identify(p)}>
                        {asking === p.id ? t('corvanto.printers.asking') : t('corvanto.printers.identify')}
                      </button>
                    ) : null}
                    <button type="button" className="button-outline" onClick={() => openEditor(p, false)}>{t('corvanto.printers.edit')}</button>
                    <button type="button" className="button-outline" onClick={() => setRemoving(p.id)}>{t('corvanto.printers.remove')}</button>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      </section>

      <section className="settings-block" aria-labelledby="printers-attached-title">
        <div className="printers-tab__head">
          <h2 id="printers-attached-title" className="settings-row__label">{t('corvanto.printers.attached_title')}</h2>
          <button type="button" className="button-outline" disabled={scanning} onClick={() => void scan()}>{scanning ? t('corvanto.printers.looking') : t('corvanto.printers.look_again')}</button>
        </div>
        {attached && attached.entries.length === 0 ? <p>{t(attached.usbFailed ? 'corvanto.printers.usb_unreadable' : 'corvanto.printers.nothing_attached')}</p> : null}
        <ul className="settings-list">
          {(attached?.entries ?? []).map((entry) => {
            const users = printers.filter((p) => keyOf(p) === entry.key).map((p) => p.name);
            return (
              <li key={entry.key} className="printers-row" role="group" aria-label={entry.label}>
                <strong>{entry.label}</strong>
                <p className="printers-row__summary">{entry.detail}</p>
                {users.length ? <p className="settings-row__hint">{t('corvanto.printers.already_used', { names: users.join(', ') })}</p> : null}
                <div className="settings-actions">
                  <button type="button" className="button-outline" onClick={() => addAttached(entry)}>{t(users.length ? 'corvanto.printers.add_another' : 'corvanto.printers.add_this')}</button>
                </div>
              </li>
            );
          })}
        </ul>
      </section>

      <section className="settings-block" aria-labelledby="printers-drawer-title">
        <h2 id="printers-drawer-title" className="settings-row__label">{t('corvanto.printers.drawer_section')}</h2>
        <div className="settings-row" data-settings-field="">
          <label className="settings-row__label" htmlFor="printers-drawer-printer">{t('corvanto.printers.kick_through')}</label>
          <div className="settings-row__control">
            <select id="printers-drawer-printer" className="settings-select" value={drawer.printerId} onChange={(e) => setDrawer({ ...drawer, printerId: e.target.value })}>
              <option value="">{t('corvanto.printers.none_choice')}</option>
              {printers.filter((p) => p.transport !== 'document' && !isLabelPrinter(p)).map((p) => <option key={p.id} value={p.id}>{p.name.trim() || p.id}</option>)}
            </select>
          </div>
        </div>
        <fieldset className="settings-row" data-settings-field="">
          <legend className="settings-row__label">{t('corvanto.printers.kick_on')}</legend>
          {KICKS.map((kick) => (
            <label key={kick} className="settings-switch">
              <input type="checkbox" checked={kickOn.includes(kick)} onChange={(e) => setDrawer({ ...drawer, kickOn: e.target.checked ? KICKS.filter((k) => k === kick || kickOn.includes(k)) : kickOn.filter((k) => k !== kick) })} />
              <span>{t(`corvanto.printers.kick_${kick}`)}</span>
            </label>
          ))}
        </fieldset>
        <div className="settings-actions">
          <button type="button" className="button-outline" onClick={() => void testKick()}>{t('corvanto.printers.test_kick')}</button>
        </div>
      </section>

      {editing ? (
        <PrinterEditor record={editing.record} fresh={editing.fresh} usb={usb} queues={queues} devices={loaded.devices} error={editError}
          onSave={(record) => void saveEdited(record)} onClose={() => setEditing(null)} />
      ) : null}
    </div>
  );
}
