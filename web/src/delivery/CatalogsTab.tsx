// The master's "Catalogs" tab: day-to-day availability on one chosen listing's platform catalog,
// and one catalog item marked unavailable on every listing that sells it.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';

import { commands } from '../generated/bindings';
import { useT } from '../i18n/react';
import { intakeBoard, subscribeIntakeBoard } from '../intake/board';
import { CatalogView, capabilitiesOf } from '../listings/catalog/CatalogView';
import { markUnavailableEverywhere, readMappingTable, type AllListingsEntry, type PlatformItem } from '../listings/catalog/platform-catalog';
import { listingsLink } from '../listings/link';
import { listingKey, type ListingRow } from '../listings/openness';
import { useListingRows } from '../listings/useListingRows';
import { LoadFailedNotice } from '../notices';
import { brandItems, localised, readCatalog } from '../order/catalog/catalog';
import { platformLabel } from '../platform/platforms';
import { TillDialog } from '../ui/Dialog';
import '../listings/catalog/platform-catalog.css';

const K = 'corvanto.platform_catalog.';

type Mapped = { row: ListingRow; sku: string };
/** Per listing, its mapping; null where it could not be read. */
type Mappings = Map<string, Map<string, string> | null>;

const itemKey = (brand: string, itemId: string) => `${brand}\u0000${itemId}`;

function mappedByItem(rows: readonly ListingRow[], mappings: Mappings): Map<string, Mapped[]> {
  const out = new Map<string, Mapped[]>();
  for (const row of rows) {
    const table = mappings.get(listingKey(row.bridgeVenueId, row.platform));
    for (const [sku, itemId] of table ?? []) for (const brand of row.brands) {
      const list = out.get(itemKey(brand, itemId)) ?? [];
      list.push({ row, sku });
      out.set(itemKey(brand, itemId), list);
    }
  }
  return out;
}

/** The venue's item names by brand and item id, for naming a catalog item; none where a menu cannot be read. */
async function itemNames(brands: readonly string[], language: string): Promise<Map<string, string>> {
  const names = new Map<string, string>();
  for (const brand of brands) {
    const answer = await commands.getCatalog({ brand }).catch(() => null);
    if (answer?.status !== 'ok' || !answer.data) continue;
    try {
      for (const item of brandItems(readCatalog(answer.data).find((b) => b.brand === brand))) names.set(itemKey(brand, item.id), localised(item.name, language));
    } catch {
      // A menu that does not read names nothing.
    }
  }
  return names;
}

export function CatalogsTab() {
  const { t, language } = useT();
  const [names, setNames] = useState<Map<string, string>>(new Map());
  const { rows, failed, retry } = useListingRows();
  const board = useSyncExternalStore(subscribeIntakeBoard, intakeBoard);
  const [chosen, setChosen] = useState<string | null>(null);
  const [mappings, setMappings] = useState<Mappings | null>(null);
  const listingKeys = rows.map((r) => listingKey(r.bridgeVenueId, r.platform)).join('|');

  useEffect(() => {
    void listingsLink()?.reread().catch(() => undefined);
  }, []);
  useEffect(() => {
    let live = true;
    void Promise.all(rows.map(async (row) => {
      const client = listingsLink()?.bridgeFor?.(row.bridgeVenueId);
      const table = client ? await client.listMenuMappings(row.platform).then(readMappingTable, () => null) : null;
      return [listingKey(row.bridgeVenueId, row.platform), table] as const;
    })).then((read) => live && setMappings(new Map(read)));
    return () => {
      live = false;
    };
    // Read again when the listings change, not at each re-judging of their rows.
  }, [listingKeys]);

  const brandList = [...new Set(rows.flatMap((r) => r.brands))].join('|');
  useEffect(() => {
    let live = true;
    void itemNames(brandList === '' ? [] : brandList.split('|'), language).then((n) => live && setNames(n));
    return () => {
      live = false;
    };
  }, [brandList, language]);

  const byItem = useMemo(() => mappedByItem(rows, mappings ?? new Map()), [rows, mappings]);
  if (failed) return <LoadFailedNotice title={t('corvanto.settings_page.load_failed')} detail={null} onRetry={retry} />;
  if (rows.length === 0) return <p role="status">{t(`${K}no_listings`)}</p>;
  if (mappings === null) return <p role="status">{t(`${K}loading_mappings`)}</p>;
  const incomplete = [...mappings.values()].some((m) => m === null) || Object.values(board.listings).some((l) => 'error' in l);
  const row = rows.find((r) => listingKey(r.bridgeVenueId, r.platform) === chosen) ?? rows[0]!;
  const client = listingsLink()?.bridgeFor?.(row.bridgeVenueId) ?? null;
  const own = mappings.get(listingKey(row.bridgeVenueId, row.platform)) ?? null;

  const extra = (item: PlatformItem, reread: () => void) => {
    const itemId = own?.get(item.sku);
    if (itemId === undefined) return null;
    const entries = new Map<string, Mapped>();
    for (const brand of row.brands) for (const m of byItem.get(itemKey(brand, itemId)) ?? []) entries.set(`${listingKey(m.row.bridgeVenueId, m.row.platform)}/${m.sku}`, m);
    if (entries.size <= 1 && !incomplete) return null;
    const name = row.brands.map((b) => names.get(itemKey(b, itemId))).find((n) => n) ?? itemId;
    return <AllListings itemName={name} entries={[...entries.values()]} incomplete={incomplete} onClosed={reread} />;
  };

  return (
    <div className="catalogs-tab">
      <label>
        {t(`${K}listing_chooser`)}{' '}
        <select aria-label={t(`${K}listing_chooser`)} value={listingKey(row.bridgeVenueId, row.platform)} onChange={(e) => setChosen(e.target.value)}>
          {rows.map((r) => <option key={listingKey(r.bridgeVenueId, r.platform)} value={listingKey(r.bridgeVenueId, r.platform)}>{`${r.name} · ${platformLabel(r.platform)}`}</option>)}
        </select>
      </label>
      {incomplete ? <p role="alert">{t(`${K}incomplete`)}</p> : null}
      {client ? <CatalogView key={listingKey(row.bridgeVenueId, row.platform)} row={row} client={client} availabilityOnly detailExtra={extra} />
        : <p role="alert">{t(`${K}not_connected`)}</p>}
    </div>
  );
}

function AllListings({ itemName, entries, incomplete, onClosed }: { itemName: string; entries: Mapped[]; incomplete: boolean; onClosed: () => void }) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const [sending, setSending] = useState(false);
  const [state, setState] = useState<AllListingsEntry[]>(() => entries.map((m) => ({
    bridgeVenueId: m.row.bridgeVenueId, platform: m.row.platform, listingName: m.row.name, sku: m.sku, supportsAvailabilityEdit: capabilitiesOf(m.row).availabilityEdit,
  })));
  const allDone = state.length > 0 && state.every((e) => e.outcome?.done);
  const send = async () => {
    setSending(true);
    try {
      await markUnavailableEverywhere(state, async (entry) => {
        const client = listingsLink()?.bridgeFor?.(entry.bridgeVenueId);
        if (!client) throw new Error(t(`${K}not_connected`));
        await client.editCatalogItems(entry.platform, [{ sku: entry.sku, active: false }]);
      }, t(`${K}no_availability_support`), setState);
    } finally {
      setSending(false);
    }
  };
  const close = () => {
    if (sending) return;
    setOpen(false);
    onClosed();
  };
  return (
    <>
      <button type="button" className="till-button till-button--outline" onClick={() => setOpen(true)}>{t(`${K}all_listings`)}</button>
      {open ? (
        <TillDialog title={`${t(`${K}all_listings`)}: ${itemName}`} onClose={close} wide>
          <p>{t(`${K}all_listings_lead`)}</p>
          {state.length === 0 ? <p>{t(`${K}none_mapped`)}</p> : (
            <ul className="platform-catalog__entries">
              {state.map((e) => (
                <li key={`${e.bridgeVenueId}/${e.platform}/${e.sku}`}>
                  {`${e.listingName} · ${platformLabel(e.platform)} · ${e.sku}`}
                  {e.outcome ? <span role="status"> — {e.outcome.done ? t(`${K}change_sent`) : `${t(`${K}change_failed`)}: ${e.outcome.message}`}</span> : null}
                </li>
              ))}
            </ul>
          )}
          <div className="platform-catalog__head">
            <button type="button" className="till-button till-button--primary" disabled={sending || state.length === 0 || incomplete || allDone} onClick={() => void send()}>
              {t(`${K}unavailable_everywhere`)}
            </button>
            <button type="button" className="till-button till-button--outline" disabled={sending} onClick={close}>{t('common.close')}</button>
          </div>
        </TillDialog>
      ) : null}
    </>
  );
}
