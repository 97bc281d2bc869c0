// The offer at the top of the till to set the venue up, while the first-run wizard was skipped
// and the offer not hidden. The wizard is not in this build: a tap says so in the strip.
import { useT } from '../i18n/react';
import { firstRunOfferStore, useFirstRunOffer } from '../platform/first-run-offer';
import { NotAvailable } from '../ui/NotAvailable';

export function FirstRunOfferStrip() {
  const { t } = useT();
  const { availability, offerHidden, wizardAsked } = useFirstRunOffer();
  if (availability !== 'reachable' || offerHidden) return null;
  return (
    <div className="till__offer offer-strip">
      {wizardAsked ? (
        <NotAvailable surface="corvanto.shell.surface_wizard" />
      ) : (
        <button type="button" className="till__offer-open" onClick={firstRunOfferStore.openWizard}>
          {t('corvanto.first_run.offer')}
        </button>
      )}
      <button type="button" className="till__offer-hide" aria-label={t('corvanto.first_run.offer_hide')} onClick={firstRunOfferStore.hideOffer}>
        ×
      </button>
    </div>
  );
}
