// Parcel labels for a delivery's boxes: one label a box ("n of N"), on one of this device's label
// printers that holds a roll of at least 100 × 100 mm, or saved as a PDF in Downloads. A label
// printer's picture is drawn at that printer's own resolution: a 300-dpi picture on a 203-dpi
// roll would come out half as large again and run off it; a PDF is drawn at 300 dpi.
import { useEffect, useId, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { addressLines, addressPartsOf } from '../../documents/delivery-lines';
import { drawParcelLabel, holdsParcel, PARCEL_PAPER_MM, parcelLabelPng, type ParcelLabelSpec } from '../../documents/labels/parcel-label';
import { renderPicturesPdf, savePdf } from '../../documents/pdf';
import { orderLabel } from '../../format/order-label';
import type { OrderDeliveryView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { showToast } from '../../platform/toasts';
import { drivesPrinter } from '../../printing/choice';
import { loadPrintConfig, type PrinterRecord } from '../../printing/config';
import { thisPrintDevice } from '../../printing/jobs';
import { labelSettingsOf, printLabelRasters } from '../../printing/labels';
import { parcelCode } from '../../scanning/parcel';
import { TillDialog } from '../../ui/Dialog';
import { useAddressWords } from './DeliveryPanel';

const PDF_DPI = 300;
const PDF = 'pdf';

type Printers = { fit: PrinterRecord[]; small: PrinterRecord[] };

/** This device's label printers, those whose roll takes a parcel label and those whose roll is too small. */
async function labelPrinters(): Promise<Printers> {
  const [config, device] = await Promise.all([loadPrintConfig(), thisPrintDevice()]);
  const mine = config.printers.filter((p) => labelSettingsOf(p) !== null && drivesPrinter(p.ownerDeviceId, device));
  return { fit: mine.filter((p) => holdsParcel(labelSettingsOf(p)!)), small: mine.filter((p) => !holdsParcel(labelSettingsOf(p)!)) };
}

export function ParcelLabelDialog({ order, delivery, onClose }: { order: OrderView; delivery: OrderDeliveryView; onClose: () => void }) {
  const { t } = useT();
  const navigate = useNavigate();
  const words = useAddressWords();
  const [boxes, setBoxes] = useState(1);
  const [printers, setPrinters] = useState<Printers | null>(null);
  const [where, setWhere] = useState<string>(PDF);
  const [busy, setBusy] = useState(false);
  const whereId = useId();
  useEffect(() => {
    let live = true;
    void labelPrinters().then((found) => {
      if (!live) return;
      setPrinters(found);
      if (found.fit[0]) setWhere(found.fit[0].id);
    }, () => live && setPrinters({ fit: [], small: [] }));
    return () => {
      live = false;
    };
  }, []);
  const code = parcelCode(order.id);
  const parts = addressPartsOf(delivery.address);
  const specs = (): ParcelLabelSpec[] => Array.from({ length: boxes }, (_, i) => ({
    orderLabel: orderLabel(order),
    count: t('corvanto.delivery.label_count', { n: i + 1, count: boxes }),
    lines: parts ? addressLines(parts, words) : [],
    guest: [delivery.contactName, delivery.contactPhone].filter((v): v is string => !!v && v.trim() !== '').join(' · '),
    code: code ?? '',
  }));

  const go = async () => {
    setBusy(true);
    try {
      const printer = printers?.fit.find((p) => p.id === where);
      if (printer) {
        const settings = labelSettingsOf(printer)!;
        await printLabelRasters(printer, specs().map((spec) => ({ raster: drawParcelLabel(spec, settings) })));
        showToast({ tone: 'success', title: boxes === 1 ? t('corvanto.delivery.label_sent_one', { name: printer.name }) : t('corvanto.delivery.label_sent', { count: boxes, name: printer.name }), ms: 4000 });
      } else {
        const pictures = await Promise.all(specs().map((spec) => parcelLabelPng(spec, { ...PARCEL_PAPER_MM, dpi: PDF_DPI })));
        const saved = await savePdf(await renderPicturesPdf(pictures, PARCEL_PAPER_MM.widthMm, PARCEL_PAPER_MM.heightMm), `parcel-labels-${orderLabel(order).replace(/[^\w-]/g, '')}`);
        showToast({ tone: 'success', title: boxes === 1 ? t('corvanto.delivery.label_saved_one', { file: saved.name }) : t('corvanto.delivery.label_saved', { count: boxes, file: saved.name }), ms: 6000 });
      }
      onClose();
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      setBusy(false);
    }
  };

  const footer = (
    <>
      <button type="button" className="till-button till-button--outline" onClick={onClose}>
        {t('common.cancel')}
      </button>
      <button type="button" className="till-button till-button--primary" disabled={busy || printers === null || code === null} onClick={() => void go()}>
        {busy ? t('corvanto.order.working') : where === PDF ? t('corvanto.delivery.label_save_pdf') : t('corvanto.delivery.label_print')}
      </button>
    </>
  );
  return (
    <TillDialog title={t('corvanto.delivery.parcel_label')} onClose={onClose} footer={footer}>
      <div className="delivery-form__row" role="group" aria-label={t('corvanto.delivery.label_boxes')}>
        <button type="button" className="till-button till-button--outline" disabled={boxes <= 1} onClick={() => setBoxes((n) => Math.max(1, n - 1))}>
          {t('corvanto.delivery.label_fewer')}
        </button>
        <output aria-label={t('corvanto.delivery.label_boxes')} className="new-order__guest-count">{boxes}</output>
        <button type="button" className="till-button till-button--outline" onClick={() => setBoxes((n) => n + 1)}>
          {t('corvanto.delivery.label_more')}
        </button>
      </div>
      <div className="delivery-form__field">
        <label htmlFor={whereId}>{t('corvanto.delivery.label_where')}</label>
        <select id={whereId} value={where} onChange={(event) => setWhere(event.target.value)}>
          {(printers?.fit ?? []).map((p) => (
            <option key={p.id} value={p.id}>
              {t('corvanto.delivery.label_printer', { name: p.name })}
            </option>
          ))}
          <option value={PDF}>{t('corvanto.delivery.label_save_pdf')}</option>
        </select>
      </div>
      {(printers?.small ?? []).map((p) => {
        const roll = labelSettingsOf(p)!;
        return (
          <p key={p.id} className="till__hint">
            {t('corvanto.delivery.label_small_roll', { name: p.name, width: roll.widthMm, height: roll.heightMm })}
          </p>
        );
      })}
      {printers && printers.fit.length === 0 && printers.small.length === 0 ? (
        <p className="till__hint">
          {t('corvanto.delivery.label_no_printer')}{' '}
          <button type="button" className="till-button till-button--outline" onClick={() => navigate('/settings', { state: { tab: 'printers' } })}>
            {t('corvanto.delivery.label_printer_settings')}
          </button>
        </p>
      ) : null}
    </TillDialog>
  );
}
