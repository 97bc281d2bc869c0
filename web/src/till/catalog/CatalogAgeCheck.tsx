// The age check an item with a minimum age asks before it goes on the order. The till's catalog and
// the handheld's order both open it; each says how the item goes on once the check is stored.
import { localised, type CatalogItem } from '../../order/catalog/catalog';
import { AgeCheckDialog } from '../adjust/AgeCheckDialog';

export type AgeAsk = { item: CatalogItem; goOn: () => void };

export function CatalogAgeCheck({ ask, orderId, language, onClose, goOn = (asked) => asked.goOn() }: {
  ask: AgeAsk;
  orderId: string;
  language: string;
  onClose: () => void;
  goOn?: (ask: AgeAsk) => void;
}) {
  if (ask.item.minimumAge === null) return null;
  return (
    <AgeCheckDialog
      orderId={orderId}
      item={localised(ask.item.name, language)}
      minimumAge={ask.item.minimumAge}
      onCancel={onClose}
      onVerified={() => {
        onClose();
        goOn(ask);
      }}
    />
  );
}
