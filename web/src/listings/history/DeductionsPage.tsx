// A listing's "Deductions" page: the money the platform took back after orders were finished, as
// the order bridge received it, with the review mark that clears the count of new ones.
import { useEffect, useState } from 'react';

import { formatDateTime } from '../../format/dates';
import { formatMoneyIn } from '../../format/money';
import { useT } from '../../i18n/react';
import { withVenueClient } from '../../intake/venue-call';
import { ANALYTICS_KEYS, changeAnalyticsSetting, readAnalyticsSetting } from '../../platform/listing-settings';
import { platformLabel } from '../../platform/platforms';
import { useStaffState } from '../../staff/state';
import { splitListingId } from '../openness';
import { isUnreviewed, markedReviewed, readDeductions, readReviewed, totalsByCurrency, unreviewedCount, withReviewed, type Deductions } from './deductions';

const D = 'corvanto.listing_deductions.';

type Read = { status: 'reading' } | { status: 'failed'; error: string } | { status: 'ok'; deductions: Deductions };

/** The listing's deductions and its reviewed time, read together as the page opens. */
export async function readListingDeductions(listingId: string): Promise<{ deductions: Deductions; reviewed: string | undefined }> {
  const { bridgeVenueId, platform } = splitListingId(listingId);
  const [answer, reviewed] = await Promise.all([
    withVenueClient(bridgeVenueId, (client) => client.listSettlementAdjustments(platform)),
    readAnalyticsSetting(ANALYTICS_KEYS.reviewed),
  ]);
  return { deductions: readDeductions(answer), reviewed: readReviewed(reviewed)[listingId] };
}

export function DeductionsPage({ listingId, onReviewed }: { listingId: string; onReviewed?: () => void }) {
  const { t } = useT();
  const staff = useStaffState();
  const platform = platformLabel(splitListingId(listingId).platform);
  const [read, setRead] = useState<Read>({ status: 'reading' });
  const [reviewed, setReviewed] = useState<string | undefined>(undefined);
  const [saved, setSaved] = useState<{ ok: true } | { ok: false; error: string } | null>(null);

  useEffect(() => {
    let live = true;
    readListingDeductions(listingId).then(
      (r) => {
        if (!live) return;
        setReviewed(r.reviewed);
        setRead({ status: 'ok', deductions: r.deductions });
      },
      (failure: unknown) => live && setRead({ status: 'failed', error: failure instanceof Error ? failure.message : String(failure) }),
    );
    return () => {
      live = false;
    };
  }, [listingId]);

  const mark = async (list: Deductions['adjustments']) => {
    const at = markedReviewed(list, reviewed);
    if (at === undefined) return;
    try {
      await changeAnalyticsSetting(staff.staff?.id ?? null, ANALYTICS_KEYS.reviewed, (current) => withReviewed(current, listingId, at));
      setReviewed(at);
      setSaved({ ok: true });
      onReviewed?.();
    } catch (failure) {
      setSaved({ ok: false, error: failure instanceof Error ? failure.message : String(failure) });
    }
  };

  return (
    <section className="listing-deductions" role="region" aria-label={t(`${D}title`, { platform })}>
      <h2>{t(`${D}title`, { platform })}</h2>
      <p>{t(`${D}intro`, { platform })}</p>
      {read.status === 'reading' ? <p role="status">{t(`${D}asking`)}</p> : null}
      {read.status === 'failed' ? <p role="alert">{t(`${D}unknown`)} {read.error}</p> : null}
      {read.status === 'ok' && read.deductions.adjustments.length === 0 ? <p>{t(`${D}none`, { platform })}</p> : null}
      {read.status === 'ok' && read.deductions.adjustments.length > 0 ? (() => {
        const list = read.deductions.adjustments;
        const fresh = unreviewedCount(list, reviewed);
        return (
          <>
            <ul className="listing-deductions__totals">
              {totalsByCurrency(list).map((total) => (
                <li key={total.currency}>{t(`${D}net_of`, { count: total.count })}: <strong>{formatMoneyIn(total.totalMinor, total.currency)}</strong></li>
              ))}
            </ul>
            <ul className="listing-deductions__list">
              {list.map((d) => (
                <li key={d.id} className="listing-deductions__item">
                  <strong>{d.description}</strong> {formatMoneyIn(d.amountMinor, d.currency.trim().toUpperCase())}
                  {isUnreviewed(d, reviewed) ? <span className="listing-deductions__new"> {t(`${D}new`)}</span> : null}
                  <div>
                    {formatDateTime(d.at)} · {t(`${D}order`, { order: d.orderExternalId })}
                    {d.orderId ? null : ` (${t(`${D}not_here`)})`}
                  </div>
                  {d.reasons.length > 0 ? <div>{d.reasons.map((r) => r.description).join(' · ')}</div> : null}
                </li>
              ))}
            </ul>
            {fresh > 0 ? (
              <button type="button" className="till-button" onClick={() => void mark(list)}>{t(`${D}mark`, { count: fresh })}</button>
            ) : null}
            {saved?.ok ? <p role="status">{t(`${D}marked`)}</p> : null}
            {saved && !saved.ok ? <p role="alert">{t(`${D}mark_failed`)}: {saved.error}</p> : null}
            {read.deductions.asOf ? <p className="listing-deductions__note">{t(`${D}as_of`, { platform, when: formatDateTime(read.deductions.asOf) })}</p> : null}
          </>
        );
      })() : null}
    </section>
  );
}
