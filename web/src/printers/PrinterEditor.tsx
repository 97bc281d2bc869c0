// One printer's editor: its name, how it is reached, whether it prints receipts or labels, and the
// device that drives it. Typed numbers are kept as typed and stored only when they read.
import { useState } from 'react';

import type { Charset, PaperWidth } from '../documents/roll';
import type { SystemPrinterInfo, UsbDeviceInfo } from '../generated/records';
import { useT } from '../i18n/react';
import { printTarget } from '../printing/choice';
import type { PrinterRecord } from '../printing/config';
import { askPrinterLanguage } from '../printing/labels';
import { TillDialog } from '../ui/Dialog';
import { Choice, FieldRow } from '../ui/settings-rows';
import { hex4, isLabelPrinter, labelOf, typedMm, typedPort, typedUsbId, withKind } from './rules';

const TRANSPORTS = ['network', 'usb', 'local', 'document'] as const;
const ROLES = ['receipt', 'kitchen', 'report'] as const;
const CHARSETS: readonly Charset[] = ['ascii', 'translit', 'utf8', 'cp852'];
const FEEDS = [2, 3, 4, 5, 6, 7, 8];

export function PrinterEditor({ record, fresh, usb, queues, devices, error, onSave, onClose }: {
  record: PrinterRecord; fresh: boolean; usb: readonly UsbDeviceInfo[]; queues: readonly SystemPrinterInfo[]; devices: readonly { id: string; name: string }[]; error: string | null;
  onSave: (record: PrinterRecord) => void; onClose: () => void;
}) {
  const { t } = useT();
  const [draft, setDraft] = useState<PrinterRecord>(record);
  const [typed, setTyped] = useState(() => ({
    port: String(record.port ?? 9100), vendor: hex4(record.vendorId), product: hex4(record.productId),
    width: String(labelOf(record).widthMm), height: String(labelOf(record).heightMm), gap: String(labelOf(record).gapMm),
  }));
  const matchesAttached = usb.some((u) => u.vendorId === record.vendorId && u.productId === record.productId);
  const [typingIds, setTypingIds] = useState(!matchesAttached);
  const [probe, setProbe] = useState<string | null>(null);
  const [probing, setProbing] = useState(false);
  // The port is taken as a whole when the field is left or the printer saved: on the way to
  // "9100" every keystroke would otherwise store a port.
  const withPort = (d: PrinterRecord): PrinterRecord => (d.transport === 'network' ? { ...d, port: typedPort(typed.port, d.port) ?? 9100 } : d);
  const edit = (patch: Partial<PrinterRecord>) => setDraft((d) => ({ ...d, ...patch }));
  const label = isLabelPrinter(draft);
  const labelSettings = labelOf(draft);
  const editLabel = (patch: Partial<typeof labelSettings>) => edit({ label: { ...labelSettings, ...patch } });
  const roles = draft.roles ?? [];
  const charsets = draft.encoding === 'translit-ka' ? [...CHARSETS, 'translit-ka' as const] : CHARSETS;
  // An owner that is no longer paired stays selectable, so that opening the editor changes nothing.
  const owners = [{ value: 'master', label: t('corvanto.printers.owner_master') }, ...devices.map((d) => ({ value: d.id, label: d.name }))];
  if (draft.ownerDeviceId && draft.ownerDeviceId !== 'master' && !devices.some((d) => d.id === draft.ownerDeviceId)) owners.push({ value: draft.ownerDeviceId, label: draft.ownerDeviceId });
  const withoutUsb = (d: PrinterRecord) => {
    const { vendorId: _v, productId: _p, ...rest } = d;
    return rest;
  };
  const setId = (which: 'vendorId' | 'productId', text: string) => {
    setTyped((all) => ({ ...all, [which === 'vendorId' ? 'vendor' : 'product']: text }));
    const id = typedUsbId(text);
    setDraft((d) => {
      const { [which]: _drop, ...rest } = d;
      return id === undefined ? rest : { ...rest, [which]: id };
    });
  };
  const askLanguage = async () => {
    const target = printTarget(withPort(draft));
    if (!target) return;
    setProbing(true);
    try {
      const answer = await askPrinterLanguage({ target });
      if (answer.zpl !== null) {
        editLabel({ language: 'zpl' });
        setProbe(t('corvanto.printers.answers_in', { language: 'ZPL', reply: answer.zpl }));
      } else if (answer.tspl !== null) {
        editLabel({ language: 'tspl' });
        setProbe(t('corvanto.printers.answers_in', { language: 'TSPL', reply: answer.tspl }));
      } else {
        setProbe(t('corvanto.printers.answers_neither'));
      }
    } catch (error) {
      setProbe(error instanceof Error ? error.message : String(error));
    } finally {
      setProbing(false);
    }
  };

  const footer = (
    <>
      <button type="button" disabled={draft.name.trim() === ''} onClick={() => onSave(withPort(draft))}>{t('corvanto.printers.save')}</button>
      <button type="button" className="button-outline" onClick={onClose}>{t('corvanto.printers.cancel')}</button>
    </>
  );
  return (
    <TillDialog title={t(fresh ? 'corvanto.printers.add_title' : 'corvanto.printers.edit_title')} onClose={onClose} footer={footer} wide>
      <div className="settings-block printers-editor">
        {error ? <p role="alert" className="settings-error">{error}</p> : null}
        <FieldRow label={t('corvanto.printers.name')}>
          {(id) => <input id={id} type="text" value={draft.name} onChange={(e) => edit({ name: e.target.value })} />}
        </FieldRow>
        <FieldRow label={t('corvanto.printers.connection')}>
          {(id) => <Choice id={id} value={draft.transport} options={TRANSPORTS.map((v) => ({ value: v, label: t(`corvanto.printers.transport_${v}`) }))}
            onChange={(transport) => setDraft((d) => {
              const next = { ...d, transport };
              if (transport === 'document') return withKind(next, 'receipt');
              return next;
            })} />}
        </FieldRow>
        {draft.transport === 'network' ? (
          <>
            <FieldRow label={t('corvanto.printers.host')}>
              {(id) => <input id={id} type="text" placeholder="192.168.1.50" value={draft.address ?? ''} onChange={(e) => edit({ address: e.target.value })} />}
            </FieldRow>
            <FieldRow label={t('corvanto.printers.port')}>
              {(id) => <input id={id} type="text" inputMode="numeric" value={typed.port} onChange={(e) => setTyped((all) => ({ ...all, port: e.target.value }))}
                onBlur={() => {
                  const next = withPort(draft);
                  setDraft(next);
                  setTyped((all) => ({ ...all, port: String(next.port ?? 9100) }));
                }} />}
            </FieldRow>
          </>
        ) : null}
        {draft.transport === 'usb' ? (
          <>
            <FieldRow label={t('corvanto.printers.usb_device')}>
              {(id) => (
                <select id={id} className="settings-select" value={typingIds ? '' : `${draft.vendorId}:${draft.productId}`} onChange={(e) => {
                  const picked = usb.find((u) => `${u.vendorId}:${u.productId}` === e.target.value);
                  if (!picked) {
                    setTypingIds(true);
                    return;
                  }
                  setTypingIds(false);
                  setTyped((all) => ({ ...all, vendor: hex4(picked.vendorId), product: hex4(picked.productId) }));
                  setDraft((d) => ({ ...withoutUsb(d), vendorId: picked.vendorId, productId: picked.productId }));
                }}>
                  <option value="">{t('corvanto.printers.type_ids')}</option>
                  {usb.map((u) => <option key={`${u.vendorId}:${u.productId}`} value={`${u.vendorId}:${u.productId}`}>{`${u.description} (${hex4(u.vendorId)}:${hex4(u.productId)})`}</option>)}
                </select>
              )}
            </FieldRow>
            {typingIds ? (
              <>
                <FieldRow label={t('corvanto.printers.vendor_id')}>
                  {(id) => <input id={id} type="text" placeholder="04b8" value={typed.vendor} onChange={(e) => setId('vendorId', e.target.value)} />}
                </FieldRow>
                <FieldRow label={t('corvanto.printers.product_id')}>
                  {(id) => <input id={id} type="text" placeholder="0e15" value={typed.product} onChange={(e) => setId('productId', e.target.value)} />}
                </FieldRow>
              </>
            ) : null}
          </>
        ) : null}
        {draft.transport === 'local' || draft.transport === 'document' ? (
          <FieldRow label={t('corvanto.printers.queue')} hint={draft.transport === 'document' ? t('corvanto.printers.queue_default_hint') : undefined}>
            {(id) => (
              <>
                <input id={id} type="text" list="printers-queues" value={draft.address ?? ''} onChange={(e) => edit({ address: e.target.value })} />
                <datalist id="printers-queues">
                  {queues.map((q) => <option key={q.name} value={q.name}>{q.isDefault ? `${q.name} ${t('corvanto.printers.system_default')}` : q.name}</option>)}
                </datalist>
              </>
            )}
          </FieldRow>
        ) : null}
        {draft.transport === 'document' ? (
          <FieldRow label={t('corvanto.printers.sheet')}>
            {(id) => <Choice id={id} value={draft.sheet === 'letter' ? 'letter' : 'a4'} options={[{ value: 'a4', label: 'A4' }, { value: 'letter', label: 'Letter' }]} onChange={(sheet) => edit({ sheet })} />}
          </FieldRow>
        ) : (
          <FieldRow label={t('corvanto.printers.kind')}>
            {(id) => <Choice<'receipt' | 'label'> id={id} value={label ? 'label' : 'receipt'} options={[{ value: 'receipt', label: t('corvanto.printers.kind_receipt') }, { value: 'label', label: t('corvanto.printers.kind_label') }]}
              onChange={(kind) => setDraft((d) => withKind(d, kind))} />}
          </FieldRow>
        )}
        {label && draft.transport !== 'document' ? (
          <>
            <FieldRow label={t('corvanto.printers.label_language')}>
              {(id) => <Choice id={id} value={labelSettings.language} options={[{ value: 'tspl', label: 'TSPL' }, { value: 'zpl', label: 'ZPL' }]} onChange={(language) => editLabel({ language })} />}
            </FieldRow>
            <div className="settings-actions">
              <button type="button" className="button-outline" disabled={probing || printTarget(withPort(draft)) === null} onClick={() => void askLanguage()}>{t('corvanto.printers.ask_printer')}</button>
              {probe ? <span role="status">{probe}</span> : null}
            </div>
            {(['width', 'height', 'gap'] as const).map((which) => (
              <FieldRow key={which} label={t(`corvanto.printers.label_${which}`)}>
                {(id) => <input id={id} type="text" inputMode="decimal" value={typed[which]} onChange={(e) => {
                  const text = e.target.value;
                  setTyped((all) => ({ ...all, [which]: text }));
                  const key = which === 'width' ? 'widthMm' : which === 'height' ? 'heightMm' : 'gapMm';
                  setDraft((d) => {
                    const now = labelOf(d);
                    return { ...d, label: { ...now, [key]: typedMm(text, now[key], which === 'gap') } };
                  });
                }} onBlur={() => {
                  // What was not taken gives way to the value kept.
                  const key = which === 'width' ? 'widthMm' : which === 'height' ? 'heightMm' : 'gapMm';
                  setTyped((all) => ({ ...all, [which]: String(labelOf(draft)[key]) }));
                }} />}
              </FieldRow>
            ))}
            <FieldRow label={t('corvanto.printers.label_dpi')}>
              {(id) => <Choice id={id} value={labelSettings.dpi === 300 ? 300 : 203} options={[{ value: 203, label: '203 dpi' }, { value: 300, label: '300 dpi' }]} onChange={(dpi) => editLabel({ dpi })} />}
            </FieldRow>
          </>
        ) : null}
        {!label && draft.transport !== 'document' ? (
          <>
            <fieldset className="settings-row" data-settings-field="">
              <legend className="settings-row__label">{t('corvanto.printers.prints')}</legend>
              {ROLES.map((role) => (
                <label key={role} className="settings-switch">
                  <input type="checkbox" checked={roles.includes(role)} onChange={(e) => edit({ roles: e.target.checked ? ROLES.filter((r) => r === role || roles.includes(r)) : roles.filter((r) => r !== role) })} />
                  <span>{t(`corvanto.printers.role_${role}`)}</span>
                </label>
              ))}
              <p className="settings-row__hint">{t(roles.length ? 'corvanto.printers.roles_hint' : 'corvanto.printers.roles_none')}</p>
            </fieldset>
            <FieldRow label={t('corvanto.printers.paper')}>
              {(id) => <Choice<PaperWidth> id={id} value={draft.paperWidth ?? '80mm'} options={[{ value: '80mm', label: '80 mm' }, { value: '57mm', label: '57 mm' }]} onChange={(paperWidth) => edit({ paperWidth })} />}
            </FieldRow>
            <FieldRow label={t('corvanto.printers.charset')}>
              {(id) => <Choice<Charset> id={id} value={draft.encoding ?? 'ascii'} options={charsets.map((c) => ({ value: c, label: t(`corvanto.printers.charset_${c.replace('-', '_')}`) }))} onChange={(encoding) => edit({ encoding })} />}
            </FieldRow>
            <FieldRow label={t('corvanto.printers.cut_feed')}>
              {(id) => <Choice<number> id={id} value={draft.cutFeedLines ?? 4} options={FEEDS.map((n) => ({ value: n, label: n === 4 ? t('corvanto.printers.cut_feed_default', { count: n }) : String(n) }))} onChange={(cutFeedLines) => edit({ cutFeedLines })} />}
            </FieldRow>
          </>
        ) : null}
        <FieldRow label={t('corvanto.printers.driven_by')}>
          {(id) => <Choice<string> id={id} value={draft.ownerDeviceId || 'master'} options={owners} onChange={(owner) => edit({ ownerDeviceId: owner })} />}
        </FieldRow>
      </div>
    </TillDialog>
  );
}
