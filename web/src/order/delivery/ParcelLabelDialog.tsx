// Parcel labels for a delivery's boxes: one label a box ("n of N"), on one of this device's label
// printers that holds a roll of at least 100 × 100 mm, on its office printer (a 4 × 6 in label to
// a sheet, to be cut out), or saved as a PDF in Downloads. A label printer's picture is drawn at
// that printer's own resolution: a 300-dpi picture on a 203-dpi roll would come out half as large
// again and run off it; office sheets and PDFs are drawn at 300 dpi. The preview shows label 1 at
// 100 dpi, the size of the paper it goes on.
import { useEffect, useId, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { addressLines, addressPartsOf } from '../../documents/delivery-lines';
import { drawParcelLabel, holdsParcel, PARCEL_PAPER_MM, parcelLabelPng, type ParcelLabelSpec } from '../../documents/labels/parcel-label';
import { SHEETS, sheetOf, type Sheet } from '../../documents/page';
import { openSavedPdf, renderLabelSheetsPdf, renderPicturesPdf, savePdf, type SavedPdf } from '../../documents/pdf';
import { orderLabel } from '../../format/order-label';
import type { OrderDeliveryView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { showToast } from '../../platform/toasts';
import { logger } from '../../logger';
import { readSettingOrNull } from '../../platform/client';
import { drivesPrinter } from '../../printing/choice';
import { loadPrintConfig, type PrinterRecord } from '../../printing/config';
import { thisPrintDevice } from '../../printing/jobs';
import { labelSettingsOf, printLabelRasters } from '../../printing/labels';
import { printPdf } from '../../printing/pages';
import { parcelCode } from '../../scanner/parcel';
import { TillDialog } from '../../ui/Dialog';
import { useAddressWords } from './DeliveryPanel';

const PAGE_DPI = 300;
const PREVIEW_DPI = 100;
const PDF = 'pdf';

type Office = { printer: PrinterRecord; sheet: Sheet };
type Printers = { fit: PrinterRecord[]; small: PrinterRecord[]; office: Office[] };

/** This device's label printers, those whose roll takes a parcel label and those whose roll is too small, and its office printers with their sheet. */
async function labelPrinters(): Promise<Printers> {
  const [config, device, country] = await Promise.all([loadPrintConfig(), thisPrintDevice(), readSettingOrNull('venue.country')]);
  const drives = (p: PrinterRecord) => drivesPrinter(p.ownerDeviceId, device);
  const mine = config.printers.filter((p) => labelSettingsOf(p) !== null && drives(p));
  return {
    fit: mine.filter((p) => holdsParcel(labelSettingsOf(p)!)),
    small: mine.filter((p) => !holdsParcel(labelSettingsOf(p)!)),
    office: config.printers.filter((p) => p.transport === 'document' && drives(p)).map((printer) => ({ printer, sheet: sheetOf(printer.sheet, country) })),
  };
}

/** Label 1 drawn at the preview's resolution, as a picture address the page can show; null while drawing. */
function usePreview(spec: ParcelLabelSpec | null, size: { widthMm: number; heightMm: number }): string | null {
  const [url, setUrl] = useState<string | null>(null);
  const key = spec ? JSON.stringify([spec, size.widthMm, size.heightMm]) : null;
  useEffect(() => {
    if (!spec) return undefined;
    let live = true;
    let made: string | null = null;
    parcelLabelPng(spec, { ...size, dpi: PREVIEW_DPI }).then((png) => {
      if (!live) return;
      made = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
      setUrl(made);
    }, (failure) => logger.warn(`parcel label preview not drawn: ${String(failure)}`).catch(() => undefined));
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
    // The key stands for the spec and the size, which are new objects on every render.
  }, [key]);
  return url;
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
    }, () => live && setPrinters({ fit: [], small: [], office: [] }));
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

  const labelPrinter = printers?.fit.find((p) => p.id === where) ?? null;
  const office = printers?.office.find((o) => o.printer.id === where) ?? null;
  const roll = labelPrinter ? labelSettingsOf(labelPrinter)! : null;
  const previewSize = roll ? { widthMm: roll.widthMm, heightMm: roll.heightMm } : PARCEL_PAPER_MM;
  const preview = usePreview(code === null ? null : specs()[0]!, previewSize);

  const sent = (name: string) =>
    showToast({ tone: 'success', title: boxes === 1 ? t('corvanto.delivery.label_sent_one', { name }) : t('corvanto.delivery.label_sent', { count: boxes, name }), ms: 4000 });
  const open = (saved: SavedPdf) =>
    void openSavedPdf(saved).catch((failure) => {
      logger.warn(`parcel labels not opened: ${String(failure)}`).catch(() => undefined);
      showToast({ tone: 'error', title: t('corvanto.order.pdf_open_failed', { name: saved.name }) });
    });
  const pagePictures = () => Promise.all(specs().map((spec) => parcelLabelPng(spec, { ...PARCEL_PAPER_MM, dpi: PAGE_DPI })));

  const go = async () => {
    setBusy(true);
    try {
      if (labelPrinter && roll) {
        await printLabelRasters(labelPrinter, specs().map((spec) => ({ raster: drawParcelLabel(spec, roll) })));
        sent(labelPrinter.name);
      } else if (office) {
        const pdf = await renderLabelSheetsPdf(await pagePictures(), SHEETS[office.sheet], PARCEL_PAPER_MM);
        await printPdf(office.printer, pdf, office.sheet, `Corvanto parcel labels ${orderLabel(order)}`);
        sent(office.printer.name);
      } else {
        const pdf = await renderPicturesPdf(await pagePictures(), PARCEL_PAPER_MM.widthMm, PARCEL_PAPER_MM.heightMm);
        const saved = await savePdf(pdf, `parcel-labels-${orderLabel(order).replace(/[^\w-]/g, '')}`);
        showToast({
          tone: 'success',
          title: boxes === 1 ? t('corvanto.delivery.label_saved_one', { file: saved.name }) : t('corvanto.delivery.label_saved', { count: boxes, file: saved.name }),
          action: { label: t('corvanto.order.pdf_open'), run: () => open(saved) },
          ms: 12000,
        });
      }
      onClose();
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      setBusy(false);
    }
  };

  const footer = (
    <button type="button" className="till-button till-button--primary" disabled={busy || printers === null || code === null} onClick={() => void go()}>
      {busy ? t('corvanto.order.working') : where === PDF ? t('corvanto.delivery.label_save_pdf') : t('corvanto.delivery.label_print')}
    </button>
  );
  return (
    <TillDialog title={t('corvanto.delivery.parcel_label')} onClose={onClose} cancel="till" footer={footer}>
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
          {(printers?.office ?? []).map(({ printer, sheet }) => (
            <option key={printer.id} value={printer.id}>
              {t('corvanto.delivery.label_office', { name: printer.name, page: SHEETS[sheet].media })}
            </option>
          ))}
          <option value={PDF}>{t('corvanto.delivery.label_save_pdf')}</option>
        </select>
      </div>
      <div className="parcel-label__preview">
        {preview ? <img src={preview} alt={t('corvanto.delivery.label_preview')} /> : <p className="till__hint">{t('corvanto.order.working')}</p>}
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
