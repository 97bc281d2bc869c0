// Asked before an age-restricted item goes on an order the order's checks do not yet cover. Only
// an answer closes it: a recorded method lets the item go on, "Could not verify" adds nothing.
import { useTill } from '../../order/context';
import { useT } from '../../i18n/react';
import { TillDialog } from '../../ui/Dialog';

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
  const record = (method: (typeof AGE_METHODS)[number]) =>
    void run('age', async () => {
      if (await submit('order.verify_age', { orderId, minimumAge, method })) onVerified();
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
      <p className="till__hint">{t('corvanto.age.recorded_hint')}</p>
    </TillDialog>
  );
}
