// The analytics tab's campaigns: what the orders say of the campaigns they carried, and the
// campaigns the venue declared, each measured against the same weekdays of the weeks before. Drawn
// again only when what they show changes, not on each of the tab's own changes (a dialog opened).
import { memo, useState } from 'react';

import { splitListingId } from '../../listings/openness';
import { A, money, type Load, type Translate, type VenueInputs } from './AnalyticsTab';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { Card } from './cards';
import { deleteCampaign } from './InputsDialogs';
import type { AnalyticsCampaignMeasure as CampaignMeasure, AnalyticsReported as ReportedCampaigns } from '../../generated/records';
import { analyticsPlatformLabel as label } from './figures';
import { BASELINE_WEEKS, signed } from './measure';
import type { DeclaredCampaign } from './terms';

const CAMPAIGNS_SHOWN = 5;

function ReportedCard({ t, reported }: { t: Translate; reported: ReportedCampaigns[] }) {
  return (
    <Card title={t(`${A}orders_say`)} note={t(`${A}orders_say_note`)}>
      {reported.map((p) => (
        <div key={p.platform} className="analytics-campaign">
          <strong>{label(p.platform)}</strong>{' '}
          {p.answered === 0 && p.unresolved === 0 ? t(`${A}not_reported`) : t(`${A}carried_campaign`, { count: p.withCampaign, answered: p.answered })}
          {p.unresolved > 0 ? <p>{t(`${A}unresolved_sales`, { count: p.unresolved })}</p> : null}
          <ul>
            {p.campaigns.slice(0, CAMPAIGNS_SHOWN).map((c) => (
              <li key={c.name ?? ''}>
                {c.name ?? t(`${A}nameless_campaign`)}: {t(`${A}campaign_line`, { orders: c.orders, discount: money(c.discountMinor), yours: money(c.venueShareMinor) })}
              </li>
            ))}
          </ul>
          {p.markdownOrders > 0 ? <p>{t(`${A}markdowns`, { count: p.markdownOrders, amount: money(p.markdownMinor) })}</p> : null}
        </div>
      ))}
    </Card>
  );
}

const listingLabel = (key: string) => {
  const { bridgeVenueId, platform } = splitListingId(key);
  return `${label(platform)} · ${bridgeVenueId}`;
};
const hh = (h: number) => `${String(h).padStart(2, '0')}:00`;

function DeclaredOne({ t, campaign, m, onCampaigns }: {
  t: Translate; campaign: DeclaredCampaign; m: CampaignMeasure | undefined; onCampaigns: (c: DeclaredCampaign[]) => void;
}) {
  const [failed, setFailed] = useState(false);
  const facts = [
    listingLabel(campaign.listingKey),
    campaign.from === campaign.to ? campaign.from : `${campaign.from} – ${campaign.to}`,
    ...(campaign.weekdays.length > 0 ? [campaign.weekdays.map((d) => t(`corvanto.reports.trends.wd${d}`)).join(', ')] : []),
    ...(campaign.startHour !== undefined ? [`${hh(campaign.startHour)}–${hh(campaign.endHour!)}`] : []),
  ];
  return (
    <div className="analytics-campaign" aria-label={campaign.description}>
      <strong>{campaign.description}</strong>
      <p>{facts.join(' · ')}</p>
      <ConfirmButton label={t(`${A}delete_campaign`, { description: campaign.description })} confirmLabel={t(`${A}delete_campaign_confirm`)}
        onConfirm={() => void deleteCampaign(campaign.id, onCampaigns).then((done) => setFailed(!done))}>{t(`${A}delete`)}</ConfirmButton>
      {failed ? <p role="alert">{t(`${A}terms_save_failed`)}</p> : null}
      {m === undefined ? <p role="status">{t('common.loading')}</p> : null}
      {m?.kind === 'no_days' ? <p>{t(`${A}no_campaign_days`)}</p> : null}
      {m?.kind === 'too_few' ? <p>{t(`${A}too_few_days`, { count: m.campaignDays, baseline: m.comparableDays })}</p> : null}
      {m?.kind === 'measured' ? (
        <>
          <div className="analytics-scroll">
            <table className="analytics-table">
              <thead>
                <tr><th /><th scope="col">{t(`${A}during`)}</th><th scope="col">{t(`${A}before`, { weeks: BASELINE_WEEKS })}</th><th scope="col">{t(`${A}sales_a_day`)}</th></tr>
              </thead>
              <tbody>
                {m.platforms.map((p) => (
                  <tr key={p.platform}>
                    <th scope="row">{label(p.platform)}</th>
                    <td>{t(`${A}per_day`, { sales: p.during.salesPerDay.toFixed(1), revenue: money(p.during.revenuePerDayMinor) })}</td>
                    <td>{t(`${A}per_day`, { sales: p.before.salesPerDay.toFixed(1), revenue: money(p.before.revenuePerDayMinor) })}</td>
                    <td>{signed(p.difference, 1)}{p.percent !== null ? ` (${signed(p.percent, 0)} %)` : ''}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <p className="analytics-note">{t(`${A}campaign_caption`, { count: m.campaignDays, baseline: m.comparableDays })}</p>
        </>
      ) : null}
    </div>
  );
}

function DeclaredCard({ t, inputs, declared, onDeclare, onCampaigns }: {
  t: Translate; inputs: VenueInputs; declared: Load<Record<string, CampaignMeasure>> | null; onDeclare: () => void; onCampaigns: (c: DeclaredCampaign[]) => void;
}) {
  const measures = declared?.status === 'ok' ? declared.value : declared?.status === 'failed' ? 'failed' : null;
  const newest = [...inputs.campaigns].sort((a, b) => b.from.localeCompare(a.from));
  return (
    <Card title={t(`${A}declared`)} note={inputs.campaigns.length > 0 ? t(`${A}declared_note`) : undefined}>
      {inputs.campaigns.length === 0 ? <p>{t(`${A}declare_hint`)}</p> : null}
      {inputs.campaigns.length > 0 && measures === null ? <p role="status">{t('common.loading')}</p> : null}
      {measures === 'failed' ? <p role="alert">{t('corvanto.reports.load_failed')}</p> : null}
      {measures !== null && measures !== 'failed' ? newest.map((c) => <DeclaredOne key={c.id} t={t} campaign={c} m={measures[c.id]} onCampaigns={onCampaigns} />) : null}
      <button type="button" className="till-button till-button--outline" onClick={onDeclare}>{t(`${A}declare`)}</button>
    </Card>
  );
}

export const CampaignsCards = memo(function CampaignsCards({ t, reported, declared, inputs, onDeclare, onCampaigns }: {
  t: Translate; reported: ReportedCampaigns[] | null; declared: Load<Record<string, CampaignMeasure>> | null; inputs: VenueInputs; onDeclare: () => void; onCampaigns: (c: DeclaredCampaign[]) => void;
}) {
  return (
    <>
      {reported ? <ReportedCard t={t} reported={reported} /> : null}
      <DeclaredCard t={t} inputs={inputs} declared={declared} onDeclare={onDeclare} onCampaigns={onCampaigns} />
    </>
  );
});
