// Choosing what goes in the bag instead of an unavailable line: the brand's active items in stock,
// found by name, with how many of it (at least one, at first the line's quantity).
import { useEffect, useMemo, useState } from 'react';

import { formatMoney } from '../format/money';
import { commands } from '../generated/bindings';
import type { ExternalItem } from '../generated/records';
import { useT } from '../i18n/react';
import { brandItems, localised, readCatalog, type CatalogItem } from '../order/catalog/catalog';
import { TillDialog } from '../ui/Dialog';
import { replacementChoices } from './picking';
import './dialogs.css';

/** The brand's items; null when the catalog could not be read, which is not a catalog without matches. */
async function catalogOf(brand: string): Promise<CatalogItem[] | null> {
  const answer = await commands.getCatalog({ brand }).catch(() => null);
  if (answer?.status !== 'ok' || !answer.data) return null;
  try {
    return brandItems(readCatalog(answer.data).find((b) => b.brand === brand));
  } catch {
    return null;
  }
}

export function ReplaceDialog({ line, brand, onClose, onChoose }: {
  line: ExternalItem; brand: string; onClose: () => void; onChoose: (item: CatalogItem, qty: number) => void;
}) {
  const { t, language } = useT();
  const [items, setItems] = useState<CatalogItem[] | null | undefined>(undefined);
  const [search, setSearch] = useState('');
  const [qty, setQty] = useState(Math.max(1, line.qty));
  useEffect(() => {
    let live = true;
    void catalogOf(brand).then((read) => live && setItems(read));
    return () => {
      live = false;
    };
  }, [brand]);
  const choices = useMemo(() => replacementChoices(items ?? [], search), [items, search]);
  return (
    <TillDialog title={t('corvanto.delivery_page.replace_title', { name: line.name })} onClose={onClose} cancel>
      <div className="delivery-dialog__typed">
        <input className="till-input delivery-dialog__search" type="search" aria-label={t('common.search')} placeholder={t('common.search')} value={search}
          onChange={(e) => setSearch(e.target.value)} />
        <button type="button" className="till-button till-button--outline" aria-label="−1" disabled={qty <= 1} onClick={() => setQty(Math.max(1, qty - 1))}>−</button>
        <span aria-label={t('corvanto.order.qty_title')}>{qty}</span>
        <button type="button" className="till-button till-button--outline" aria-label="+1" onClick={() => setQty(qty + 1)}>+</button>
      </div>
      {items === undefined ? <p role="status">{t('common.loading')}</p> : null}
      {items === null ? <p role="alert">{t('corvanto.handheld.catalog_unread')}</p> : null}
      {items && choices.length === 0 ? <p role="status">{t('corvanto.handheld.nothing_matches')}</p> : null}
      <div className="delivery-dialog__choices">
        {choices.map((item) => (
          <button key={item.id} type="button" className="till-button till-button--outline" onClick={() => onChoose(item, qty)}>
            {localised(item.name, language)} · {formatMoney(item.priceMinor)}
          </button>
        ))}
      </div>
    </TillDialog>
  );
}
