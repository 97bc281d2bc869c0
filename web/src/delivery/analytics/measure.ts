// A declared campaign measured against ordinary weeks: sales a day on its days against the same
// weekdays one to four weeks before, leaving out holidays and days another campaign of the same
// bridge venue ran.
import type { PlatformOrderRow } from '../../generated/records';
import { splitListingId } from '../../listings/openness';
import { platformOrder, weekdayOfDate } from './figures';
import type { DeclaredCampaign } from './terms';

export const BASELINE_WEEKS = 4;
export const PERCENT_FROM_SALES = 10;

export type CampaignRate = { salesPerDay: number; revenuePerDayMinor: number };
export type CampaignPlatform = { platform: string; during: CampaignRate; before: CampaignRate; comparableSales: number; difference: number; percent: number | null };
export type CampaignMeasure =
  | { kind: 'no_days' }
  | { kind: 'too_few'; campaignDays: number; comparableDays: number }
  | { kind: 'measured'; campaignDays: number; comparableDays: number; platforms: CampaignPlatform[] };

function addDays(date: string, days: number): string {
  const d = new Date(`${date}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

const venueOf = (listingKey: string) => splitListingId(listingKey).bridgeVenueId;
const platformOf = (listingKey: string) => splitListingId(listingKey).platform;

/** Whether the campaign runs on the date (inside its dates, on one of its weekdays). */
export function runsOn(campaign: DeclaredCampaign, date: string): boolean {
  return date >= campaign.from && date <= campaign.to && (campaign.weekdays.length === 0 || campaign.weekdays.includes(weekdayOfDate(date)));
}

/** The earliest day the measurement rows must reach back to. */
export function measurementFrom(campaigns: readonly DeclaredCampaign[]): string | null {
  if (campaigns.length === 0) return null;
  return addDays(campaigns.map((c) => c.from).sort()[0]!, -7 * BASELINE_WEEKS);
}

function rate(sales: number, revenueMinor: number, days: number): CampaignRate {
  const divisor = days === 0 ? 1 : days;
  return { salesPerDay: sales / divisor, revenuePerDayMinor: Math.round(revenueMinor / divisor) };
}

export function measureCampaign(campaign: DeclaredCampaign, all: readonly DeclaredCampaign[], rows: readonly PlatformOrderRow[], holidays: ReadonlySet<string>, today: string): CampaignMeasure {
  const venue = venueOf(campaign.listingKey);
  const last = campaign.to < today ? campaign.to : today;
  const campaignDays: string[] = [];
  for (let d = campaign.from; d <= last; d = addDays(d, 1)) if (runsOn(campaign, d) && !holidays.has(d)) campaignDays.push(d);
  if (campaignDays.length === 0 || rows.length === 0) return { kind: 'no_days' };

  const sameVenue = all.filter((c) => venueOf(c.listingKey) === venue);
  const comparable = new Set<string>();
  for (const day of campaignDays) {
    for (let week = 1; week <= BASELINE_WEEKS; week++) {
      const d = addDays(day, -7 * week);
      if (!holidays.has(d) && !sameVenue.some((c) => runsOn(c, d))) comparable.add(d);
    }
  }
  if (comparable.size < 2 * campaignDays.length) return { kind: 'too_few', campaignDays: campaignDays.length, comparableDays: comparable.size };

  const during = new Set(campaignDays);
  const inHours = (hour: number) => campaign.startHour === undefined || (hour >= campaign.startHour && hour < campaign.endHour!);
  // One pass over the rows, which reach weeks back: each platform's sales on campaign days and on
  // comparable days, with their revenue.
  type Tally = { during: number; duringMinor: number; before: number; beforeMinor: number };
  const tallies = new Map<string, Tally>();
  for (const r of rows) {
    if (!r.isSale || r.bridgeVenueId !== venue || !inHours(r.hour)) continue;
    let tally = tallies.get(r.platform);
    if (!tally) tallies.set(r.platform, (tally = { during: 0, duringMinor: 0, before: 0, beforeMinor: 0 }));
    if (during.has(r.businessDate)) {
      tally.during++;
      tally.duringMinor += r.revenueMinor;
    } else if (comparable.has(r.businessDate)) {
      tally.before++;
      tally.beforeMinor += r.revenueMinor;
    }
  }
  const own = platformOf(campaign.listingKey);
  const platforms = [own, ...platformOrder(tallies.keys()).filter((p) => p !== own)].map((platform): CampaignPlatform => {
    const tally = tallies.get(platform) ?? { during: 0, duringMinor: 0, before: 0, beforeMinor: 0 };
    const d = rate(tally.during, tally.duringMinor, campaignDays.length);
    const b = rate(tally.before, tally.beforeMinor, comparable.size);
    const difference = d.salesPerDay - b.salesPerDay;
    const percent = tally.before >= PERCENT_FROM_SALES && b.salesPerDay > 0 ? Math.round((difference / b.salesPerDay) * 100) : null;
    return { platform, during: d, before: b, comparableSales: tally.before, difference, percent };
  });
  return { kind: 'measured', campaignDays: campaignDays.length, comparableDays: comparable.size, platforms };
}

/** A change with its sign: "+", "−", or "±" when it shows as none. */
export function signed(value: number, decimals: number): string {
  const shown = value.toFixed(decimals).replace(/^-/, '');
  if (Number(shown) === 0) return `±${shown}`;
  return `${value > 0 ? '+' : '−'}${shown}`;
}
