// Asked before paying when the venue wants a customer on every order: attach one, or go on
// without, which this order then remembers and does not ask again.
import { useT } from '../../i18n/react';
import { TillDialog } from '../../ui/Dialog';

const answered = new Set<string>();

/** Whether paying this order must first ask for a customer. */
export const customerAsked = (order: { id: string; customerId: string | null }, requireOnOrder: boolean) =>
  requireOnOrder && order.customerId === null && !answered.has(order.id);

/** "Continue without" was chosen for the order. */
export const answerWithout = (orderId: string) => void answered.add(orderId);

/** Forgets every answer (tests). */
export const forgetAnswers = () => answered.clear();

export function CustomerRequiredDialog({ orderId, onContinue, onAttach, onClose }: { orderId: string; onContinue: () => void; onAttach: () => void; onClose: () => void }) {
  const { t } = useT();
  return (
    <TillDialog
      title={t('corvanto.order_customer.require_title')}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="till-button till-button--outline" onClick={() => { answerWithout(orderId); onContinue(); }}>
            {t('corvanto.order_customer.require_continue')}
          </button>
          <button type="button" className="till-button till-button--primary" onClick={onAttach}>{t('corvanto.order_customer.attach_button')}</button>
        </>
      }
    >
      <p>{t('corvanto.order_customer.require_body')}</p>
    </TillDialog>
  );
}
