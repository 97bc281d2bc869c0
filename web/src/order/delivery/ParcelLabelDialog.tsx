// Parcel labels are drawn by the label-printing side, which this build does not yet carry for
// parcels: the dialog says so rather than pretend.
import type { OrderDeliveryView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { TillDialog } from '../../ui/Dialog';
import { NotAvailable } from '../../ui/NotAvailable';

export function ParcelLabelDialog({ onClose }: { order: OrderView; delivery: OrderDeliveryView; onClose: () => void }) {
  const { t } = useT();
  return (
    <TillDialog title={t('corvanto.delivery.parcel_label')} onClose={onClose} footer={<button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>}>
      <NotAvailable surface="corvanto.delivery.parcel_label" />
    </TillDialog>
  );
}
