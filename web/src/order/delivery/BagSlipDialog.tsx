import { useT } from '../../i18n/react';
import { TillDialog } from '../../ui/Dialog';
import { NotAvailable } from '../../ui/NotAvailable';

export function BagSlipDialog({ onClose }: { orderId: string; onClose: () => void }) {
  const { t } = useT();
  return (
    <TillDialog title={t('corvanto.delivery.slip')} onClose={onClose} footer={<button type="button" className="till-button till-button--outline" onClick={onClose}>{t('common.close')}</button>}>
      <NotAvailable surface="corvanto.delivery.slip" />
    </TillDialog>
  );
}
