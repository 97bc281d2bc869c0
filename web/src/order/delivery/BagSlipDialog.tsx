// The bag slip of one order asked for by hand: a delivery's own slip (its "DELIVER TO" block names
// the address, the phone and the driver) and a take-away's, read on screen and printed on this
// device's receipt printer when it has one.
import { useEffect, useState } from 'react';

import { opsText } from '../../documents/roll';
import { useT } from '../../i18n/react';
import { showToast } from '../../platform/toasts';
import { runningPrintService } from '../../printing/PrintService';
import type { BagSlipJob } from '../../printing/service';
import { TillDialog } from '../../ui/Dialog';

export function BagSlipDialog({ orderId, onClose }: { orderId: string; onClose: () => void }) {
  const { t } = useT();
  const [job, setJob] = useState<BagSlipJob | null | 'reading'>('reading');
  const [printing, setPrinting] = useState(false);
  useEffect(() => {
    let live = true;
    const service = runningPrintService();
    void (service ? service.bagSlipFor(orderId) : Promise.resolve(null)).then(
      (read) => live && setJob(read),
      () => live && setJob(null),
    );
    return () => {
      live = false;
    };
  }, [orderId]);

  const print = async (send: () => Promise<void>) => {
    setPrinting(true);
    try {
      await send();
      showToast({ tone: 'success', title: t('corvanto.delivery.slip_sent'), ms: 4000 });
      onClose();
    } catch (failure) {
      showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
    } finally {
      setPrinting(false);
    }
  };

  const ready = job !== 'reading' && job !== null ? job : null;
  const footer = (
    <>
      <button type="button" className="till-button till-button--outline" onClick={onClose}>
        {t('common.close')}
      </button>
      {ready?.print ? (
        <button type="button" className="till-button till-button--primary" disabled={printing} onClick={() => void print(ready.print!)}>
          {printing ? t('corvanto.order.working') : t('corvanto.delivery.slip_print')}
        </button>
      ) : null}
    </>
  );
  return (
    <TillDialog title={t('corvanto.delivery.slip_title')} onClose={onClose} footer={footer}>
      {job === 'reading' ? <p className="till__hint">{t('corvanto.delivery.slip_reading')}</p> : null}
      {job === null ? <p role="status">{t('corvanto.delivery.slip_unreadable')}</p> : null}
      {ready ? (
        <>
          <pre className="bag-slip__preview" aria-label={t('corvanto.delivery.slip_preview')}>{opsText(ready.ops, ready.paperWidth)}</pre>
          <p role="status">{ready.printer ? t('corvanto.delivery.slip_prints_on', { printer: ready.printer }) : t('corvanto.delivery.slip_no_printer')}</p>
        </>
      ) : null}
    </TillDialog>
  );
}
