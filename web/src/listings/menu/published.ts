// A listing's last publication from this terminal, as a listing row tells it: when, and whether
// the brand's menu has changed since, judged by the record's fingerprint as the Menu page does.
import { commands } from '../../generated/bindings';
import { readSettings } from '../../platform/client';
import { readMenuSetting } from '../../platform/menu-settings';
import { listingKey } from '../openness';
import { readMenuSources, toPlatformItems } from './convert';
import { readExcludedLabels } from './labels';
import { boundList, taxSettingsOf } from './model';
import { driftSince, hasDrift, publishedKey, readLastPublished } from './record';

/** `changedSince` is null where it cannot be told: no fingerprint, an empty or unreadable catalog. */
export type Publication = { at: string; changedSince: boolean | null };

export async function lastPublication(bridgeVenueId: string, platform: string, brand: string): Promise<Publication | null> {
  const record = readLastPublished(await readMenuSetting('intake.lastPublished'), publishedKey(bridgeVenueId, platform));
  if (!record) return null;
  const key = listingKey(bridgeVenueId, platform);
  const [catalog, read, bindings, labels] = await Promise.all([
    commands.getCatalog({ brand }),
    readSettings(['catalog.priceLists', 'venue.currency', 'packaging.enabled', 'tax.rates', 'tax.defaultRateId', 'venue.vatRateBp']),
    readMenuSetting('intake.priceListBindings'),
    readMenuSetting('intake.platformLabels'),
  ]);
  if (catalog.status !== 'ok' || !catalog.data) return { at: record.at, changedSince: null };
  const items = toPlatformItems(readMenuSources(JSON.parse(catalog.data), brand), {
    venueCurrency: read['venue.currency'] ?? 'EUR',
    priceList: boundList(read['catalog.priceLists']?.lists ?? [], bindings, key).list,
    excludedLabels: readExcludedLabels(labels, key),
    packagingOn: read['packaging.enabled'] === true,
    tax: taxSettingsOf(read),
  });
  const drift = items.length > 0 ? driftSince(items, record) : null;
  return { at: record.at, changedSince: drift ? hasDrift(drift) : null };
}
