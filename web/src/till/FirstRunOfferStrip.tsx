// The offer at the top of the till to set the venue up, while the first-run wizard was skipped
// and the offer not hidden. A tap opens the wizard in place of the till.
import { useT } from '../i18n/react';
import { firstRunOfferStore, useFirstRunOffer } from '../platform/first-run-offer';

export function FirstRunOfferStrip() {
  const { t } = useT();
  const { availability, offerHidden } = useFirstRunOffer();
  if (availability !== 'reachable' || offerHidden) return null;
  return (
    <div className="till__offer offer-strip">
      <button type="button" className="till__offer-open" onClick={firstRunOfferStore.openWizard}>
        {t('corvanto.first_run.offer')}
      </button>
      <button type="button" className="till__offer-hide" aria-label={t('corvanto.first_run.offer_hide')} onClick={firstRunOfferStore.hideOffer}>
        ×
      </button>
    </div>
  );
}
