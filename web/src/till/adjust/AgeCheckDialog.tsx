// Asked before an age-restricted item goes on an order the order's checks do not yet cover. Only
// an answer closes it: a recorded method lets the item go on, "Could not verify" adds nothing.
import { useTill } from '../../order/context';
import { useT } from '../../i18n/react';
import { showToast } from '../../platform/toasts';
import { TillDialog } from '../../ui/Dialog';
import { ageOn } from './rules';
import { rememberBirthDate } from '../customer/birth-dates';
import { useCustomerSettings } from '../customer/settings';
import { useIdDocumentReader } from '../customer/useIdDocumentReader';

export const AGE_METHODS = ['id_document', 'clearly_of_age', 'known_guest'] as const;

const stayOpen = () => undefined;

export function AgeCheckDialog({ orderId, item, minimumAge, onVerified, onCancel }: {
  orderId: string;
  item: string;
  minimumAge: number;
  onVerified: () => void;
  onCancel: () => void;
}) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const { scanIds } = useCustomerSettings();
  const record = (method: (typeof AGE_METHODS)[number]) =>
    void run('age', async () => {
      if (await submit('order.verify_age', { orderId, minimumAge, method })) onVerified();
    });
  // A scanned ID answers the question itself when its birth date clears the age.
  const readingIds = useIdDocumentReader(scanIds, (document) => {
    if (!document.birthDate) return showToast({ tone: 'info', title: t('corvanto.age.scan_no_birth_date') });
    const age = ageOn(document.birthDate, new Date().toISOString().slice(0, 10));
    if (age === null || age < minimumAge) return showToast({ tone: 'error', title: t('corvanto.age.scan_too_young', { age: minimumAge }) });
    rememberBirthDate(orderId, document.birthDate);
    record('id_document');
  });
  return (
    <TillDialog title={t('corvanto.age.title', { age: minimumAge })} onClose={stayOpen}>
      <p>{t('corvanto.age.prompt', { item, age: minimumAge })}</p>
      <div className="adjust-stack">
        {AGE_METHODS.map((method) => (
          <button key={method} type="button" className="till-button till-button--primary" disabled={busy !== null} onClick={() => record(method)}>
            {t(`corvanto.age.method_${method}`)}
          </button>
        ))}
        <button type="button" className="till-button till-button--danger" disabled={busy !== null} onClick={onCancel}>
          {t('corvanto.age.cannot_verify')}
        </button>
      </div>
      {readingIds ? <p className="till__hint">{t('corvanto.age.scan_hint')}</p> : null}
      <p className="till__hint">{t('corvanto.age.recorded_hint')}</p>
    </TillDialog>
  );
}
