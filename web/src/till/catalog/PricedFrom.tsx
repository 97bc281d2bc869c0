// "Priced from Happy hour": the price list an order (or an offline order) is priced by, named as
// the venue's price lists name it. Nothing is shown for an order without a list, or a list the
// venue no longer has.
import { useT } from '../../i18n/react';
import { readSetting } from '../../platform/client';
import { useVenueSettings } from '../../platform/venue-settings';
import { findList, readPriceLists, type PriceLists } from '../../order/catalog/pricing';

const NO_LISTS: PriceLists = { version: null, lists: [] };
const loadLists = async () => readPriceLists(await readSetting('catalog.priceLists').catch(() => null));

export function PricedFrom({ priceListId }: { priceListId: string | null | undefined }) {
  const { t } = useT();
  const list = findList(useVenueSettings(loadLists, NO_LISTS), priceListId);
  return list ? <span className="order-header__priced">{t('corvanto.order.priced_from', { name: list.name })}</span> : null;
}
