// An item's details as the catalog that lists it knows them: its brand's other items, its
// category and its photo. The till's catalog and the handheld's order both open it.
import { brandItems, type CatalogItem } from '../../order/catalog/catalog';
import { categoryOf } from '../../order/entry/facts';
import { ItemDetailsDialog } from '../../order/entry/ItemDetailsDialog';
import type { CatalogState } from './useCatalog';

export function CatalogItemDetails({ item, data, show, onClose }: {
  item: CatalogItem;
  data: CatalogState;
  show: { allergens: boolean; product: boolean };
  onClose: () => void;
}) {
  return (
    <ItemDetailsDialog
      item={item}
      brands={data.brands}
      items={brandItems((data.catalog ?? []).find((b) => b.brand === item.sourceBrand))}
      category={categoryOf(data.catalog ?? [], item.sourceBrand, item.id)}
      photo={item.imageUrl ? (data.photos.get(item.imageUrl) ?? null) : null}
      show={show}
      onClose={onClose}
    />
  );
}
