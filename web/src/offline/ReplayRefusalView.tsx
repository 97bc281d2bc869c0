// What the master refused of an order queued offline, and what staff can do about it.
import type { OfflineOrderView } from '../generated/records';
import { formatMoney } from '../format/money';
import { useT } from '../i18n/react';
import { lineReason, readRefusal, refusalLine, chargeAmount } from './refusals';
import '../ui/entry.css';

export function ReplayRefusalView({ view, heading, onView, onDismiss }: {
  view: OfflineOrderView;
  heading?: string;
  onView?: () => void;
  onDismiss?: () => void;
}) {
  const { t } = useT();
  const refusal = readRefusal(view);
  const neverOpened = view.orderId === null;
  return (
    <section className="offline-refusal" role="alert">
      {heading ? <h3>{heading}</h3> : null}
      <strong>{t(neverOpened ? 'corvanto.offline.never_opened' : 'corvanto.offline.partly_booked')}</strong>
      {refusal.orderRefusals.map((rejection, i) => (
        <p key={`order-${i}`}>{refusalLine(rejection, t)}</p>
      ))}
      <ul>
        {neverOpened
          ? view.items.map((item, i) => <li key={i}>{`${item.qty} × ${item.name}`}</li>)
          : refusal.lines.map((line, i) => (
              <li key={i}>
                {`${line.qty} × ${line.name}`}
                <br />
                {lineReason(line, t, formatMoney)}
              </li>
            ))}
      </ul>
      {refusal.errors.map((error, i) => (
        <p key={`error-${i}`}>{error}</p>
      ))}
      {!neverOpened ? <p>{t('corvanto.offline.add_again')}</p> : null}
      {(onView && !neverOpened) || onDismiss ? (
        <div className="offline-refusal__actions">
          {onView && !neverOpened ? <button type="button" className="entry-button" onClick={onView}>{t('corvanto.offline.view_order')}</button> : null}
          {onDismiss ? <button type="button" className="entry-button" onClick={onDismiss}>{t('common.dismiss')}</button> : null}
        </div>
      ) : null}
    </section>
  );
}

const percentText = (bp: number) => `${(bp / 100).toLocaleString(undefined, { maximumFractionDigits: 2 })} %`;

export function QueuedChargesNote({ view }: { view: OfflineOrderView }) {
  const { t } = useT();
  if (view.charges.length === 0) return null;
  return (
    <div className="offline-charges">
      {view.charges.map((charge) => {
        const amount = chargeAmount(charge, view.guestCount, formatMoney, percentText);
        return <p key={charge.chargeId}>{`${charge.kind === 'discount' ? '− ' : ''}${charge.label}${amount !== null ? ` · ${amount}` : ''}`}</p>;
      })}
      <p>{t('corvanto.offline.charges_note')}</p>
    </div>
  );
}
