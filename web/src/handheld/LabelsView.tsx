// The shelf-label job: scan or type a label's code, see what it shows and whether its price
// reached it, then scan or find the product it should show and bind it. "Find on shelf" makes the
// label flash: the main terminal asks its label system itself, any other device asks the main
// terminal.
import { useCallback, useEffect, useMemo, useState } from 'react';

import { commands } from '../generated/bindings';
import type { ShelfLabelBinding, ShelfLabelStandingRow } from '../generated/records';
import { useT } from '../i18n/react';
import { useTill } from '../order/context';
import { brandItems, localised, type CatalogItem } from '../order/catalog/catalog';
import { useVenueSettings } from '../platform/venue-settings';
import type { Role } from '../platform/surface';
import { readHit } from '../scanner/queue';
import { weighedItem } from '../scanner/recognize';
import { defaultScanSettings, loadScanSettings } from '../scanner/settings';
import { canFlash, labelCodeOf, stateTextKey } from '../shelf-labels/codes';
import type { Connection } from '../shelf-labels/loop';
import { driverOf, readLabelConnections } from '../shelf-labels/program';
import { LOCATE_SECONDS } from '../shelf-labels/service';
import { useCatalog } from '../till/catalog/useCatalog';
import { CameraScanner } from './CameraScanner';
import { useRereadOn } from './reread';
import { useItemSearch } from './search';

const STANDING_EVERY_MS = 15000;
const STANDING_SOON_MS = 3000;

type Labels = { connections: Connection[]; bindings: ShelfLabelBinding[] };

function useLabels(): { labels: Labels | null; failed: boolean; reread: () => void } {
  const [labels, setLabels] = useState<Labels | null>(null);
  const [failed, setFailed] = useState(false);
  const reread = useCallback(() => {
    void Promise.all([readLabelConnections(), commands.shelfLabelBindings()]).then(
      ([connections, bindings]) => {
        if (bindings.status !== 'ok') return setFailed(true);
        setLabels({ connections, bindings: bindings.data });
        setFailed(false);
      },
      () => setFailed(true),
    );
  }, []);
  useRereadOn('shelf_label.', reread);
  return { labels, failed, reread };
}

/** The push states, read every 15 seconds, or every 3 while `soon`. */
function useStanding(soon: boolean): ShelfLabelStandingRow[] {
  const [rows, setRows] = useState<ShelfLabelStandingRow[]>([]);
  useEffect(() => {
    let live = true;
    const read = () =>
      void commands.shelfLabelStanding().then(
        (answer) => live && answer.status === 'ok' && setRows(answer.data?.labels ?? []),
        () => undefined,
      );
    read();
    const timer = setInterval(read, soon ? STANDING_SOON_MS : STANDING_EVERY_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [soon]);
  return rows;
}

export function LabelsView({ role }: { role: Role }) {
  const { t, language } = useT();
  const { submit } = useTill();
  const data = useCatalog();
  const scan = useVenueSettings(loadScanSettings, defaultScanSettings);
  const { labels, failed, reread } = useLabels();
  const [chosenConnection, setChosenConnection] = useState<string | null>(null);
  const [code, setCode] = useState<string | null>(null);
  const [typed, setTyped] = useState('');
  const [product, setProduct] = useState<CatalogItem | null>(null);
  const [query, setQuery] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [scanning, setScanning] = useState(false);
  const [justBound, setJustBound] = useState<string | null>(null);
  const standing = useStanding(justBound !== null);

  const connections = labels?.connections ?? [];
  const connection = connections.find((c) => c.id === chosenConnection) ?? connections[0] ?? null;
  const binding = connection && code ? labels?.bindings.find((b) => b.connectionId === connection.id && b.code === code) : undefined;
  const state = connection && code ? standing.find((s) => s.connectionId === connection.id && s.code === code)?.state : undefined;
  useEffect(() => {
    if (justBound !== null && standing.some((s) => s.code === justBound && s.state === 'current')) setJustBound(null);
  }, [standing, justBound]);

  const items = useMemo(() => {
    const byKey = new Map<string, CatalogItem>();
    for (const brand of data.catalog ?? []) for (const item of brandItems(brand)) byKey.set(`${brand.brand}/${item.id}`, item);
    return byKey;
  }, [data.catalog]);
  const nameOf = (brand: string, itemId: string) => {
    const item = items.get(`${brand}/${itemId}`);
    return item ? localised(item.name, language) || item.id : itemId;
  };
  const results = useItemSearch(data.catalog, data.active, query, language);

  // What a scanned or typed code names in the catalog, resolved as the till resolves a scan:
  // a weight label by its item code first, then the catalog's barcodes.
  type Resolved = { kind: 'failed' } | { kind: 'none' } | { kind: 'ambiguous' } | { kind: 'one'; item: CatalogItem | undefined };
  const resolve = async (scanned: string): Promise<Resolved> => {
    const weighed = weighedItem(scanned, scan, items.values());
    if (weighed) return { kind: 'one', item: weighed };
    const answer = await commands.resolveCatalogBarcode({ barcode: scanned }).catch(() => null);
    if (!answer || answer.status === 'error') return { kind: 'failed' };
    const hit = readHit(answer.data);
    return hit.kind === 'one' ? { kind: 'one', item: items.get(`${hit.brand}/${hit.itemId}`) } : hit;
  };

  // Null when the code was used, else the message to show.
  const takeLabel = async (scanned: string): Promise<string | null> => {
    const found = labelCodeOf(scanned);
    if (!found) return t('corvanto.shelf_labels.bad_code');
    const named = await resolve(scanned.trim());
    if (named.kind === 'one' || named.kind === 'ambiguous') return t('corvanto.shelf_labels.product_code');
    setCode(found);
    setTyped('');
    setProduct(null);
    setMessage(null);
    return null;
  };
  const takeProduct = async (scanned: string): Promise<string | null> => {
    const named = await resolve(scanned.trim());
    if (named.kind === 'failed') return t('corvanto.scan.catalog_failed');
    if (named.kind === 'ambiguous') return t('corvanto.scan.catalog_ambiguous');
    if (named.kind === 'none' || !named.item) return t('corvanto.handheld.no_product_code');
    setProduct(named.item);
    setQuery('');
    return null;
  };
  const scanned = async (value: string) => {
    const failure = code === null ? await takeLabel(value) : await takeProduct(value);
    if (!failure) setScanning(false);
    return failure;
  };

  const startOver = () => {
    setCode(null);
    setProduct(null);
    setQuery('');
    setMessage(null);
  };
  const bind = async () => {
    if (!connection || !code || !product) return;
    const outcome = await submit('shelf_label.bind', { connectionId: connection.id, code, brand: product.sourceBrand, itemId: product.id });
    if (!outcome) return;
    setJustBound(code);
    reread();
    setMessage(t('corvanto.shelf_labels.bound', { code }));
    setCode(null);
    setProduct(null);
  };
  const unbind = async () => {
    if (!connection || !code) return;
    if (await submit('shelf_label.unbind', { connectionId: connection.id, code })) reread();
  };
  const flash = async () => {
    if (!connection || !code) return;
    setMessage(null);
    try {
      if (role === 'master') {
        const built = await driverOf(connection);
        if (!built) throw new Error(t('corvanto.shelf_labels.flash_failed'));
        await built.driver.locate(code, LOCATE_SECONDS);
      } else {
        const answer = await commands.shelfLabelLocate({ connectionId: connection.id, code });
        if (answer.status !== 'ok') throw new Error(t('corvanto.shelf_labels.flash_failed'));
        if (!answer.data.ok) throw new Error(answer.data.message || t('corvanto.shelf_labels.flash_failed'));
      }
      setMessage(t('corvanto.shelf_labels.flashing', { code }));
    } catch (failure) {
      setMessage(failure instanceof Error && failure.message ? failure.message : t('corvanto.shelf_labels.flash_failed'));
    }
  };

  if (!labels) {
    return failed ? (
      <section className="handheld__labels" aria-label={t('corvanto.phone.card_labels')}>
        <p role="alert">{t('corvanto.shelf_labels.read_failed')}</p>
        <button type="button" className="till-button till-button--outline" onClick={reread}>{t('corvanto.shelf_labels.retry')}</button>
      </section>
    ) : null;
  }
  if (!connection) return <p className="handheld__hint">{t('corvanto.shelf_labels.no_connection')}</p>;

  const askingLabel = code === null;
  return (
    <section className="handheld__labels" aria-label={t('corvanto.phone.card_labels')}>
      {connections.length > 1 ? (
        <div className="handheld__chips" role="group" aria-label={t('corvanto.shelf_labels.label_system')}>
          {connections.map((c) => (
            <button key={c.id} type="button" aria-pressed={c.id === connection.id} className={c.id === connection.id ? 'till-button till-button--primary' : 'till-button till-button--outline'} onClick={() => setChosenConnection(c.id)}>
              {c.name}
            </button>
          ))}
        </div>
      ) : null}
      {message ? <p role="status">{message}</p> : null}
      {askingLabel ? (
        <>
          <p className="handheld__hint">{justBound !== null ? t('corvanto.shelf_labels.bound_next') : t('corvanto.shelf_labels.step_one')}</p>
          <div className="handheld__code">
            <input
              className="handheld__search handheld__caps"
              aria-label={t('corvanto.shelf_labels.code_label')}
              placeholder={t('corvanto.shelf_labels.code_label')}
              maxLength={64}
              autoCapitalize="characters"
              value={typed}
              onChange={(e) => setTyped(e.target.value)}
              onKeyDown={(e) => e.key === 'Enter' && void takeLabel(typed).then((m) => m && setMessage(m))}
            />
            <button type="button" className="till-button till-button--primary" onClick={() => void takeLabel(typed).then((m) => m && setMessage(m))}>
              {t('corvanto.shelf_labels.use')}
            </button>
          </div>
        </>
      ) : (
        <div className="handheld__price-panel">
          <p>
            {t('corvanto.shelf_labels.label')} <strong>{code}</strong>
          </p>
          {binding ? (
            <>
              <p>{t('corvanto.shelf_labels.shows', { item: nameOf(binding.brand, binding.itemId) })}</p>
              {binding.second ? <p>{t('corvanto.shelf_labels.shows', { item: nameOf(binding.second.brand, binding.second.itemId) })}</p> : null}
              <p>{t(stateTextKey(state))}</p>
            </>
          ) : (
            <p>{t('corvanto.shelf_labels.not_bound')}</p>
          )}
          <div className="handheld__sheet-acts">
            <button type="button" className="till-button till-button--outline" onClick={startOver}>{t('corvanto.shelf_labels.another')}</button>
            {canFlash(connection.type) ? <button type="button" className="till-button till-button--outline" onClick={() => void flash()}>{t('corvanto.shelf_labels.find_on_shelf')}</button> : null}
            {binding ? <button type="button" className="till-button till-button--outline" onClick={() => void unbind()}>{t('corvanto.shelf_labels.unbind')}</button> : null}
          </div>
          {product ? (
            <>
              <p>{t('corvanto.shelf_labels.show_item', { item: localised(product.name, language) || product.id })}</p>
              <button type="button" className="till-button till-button--primary" onClick={() => void bind()}>{t('corvanto.shelf_labels.bind')}</button>
            </>
          ) : (
            <>
              <p className="handheld__hint">{t('corvanto.shelf_labels.choose_product')}</p>
              <input type="search" className="handheld__search" aria-label={t('corvanto.handheld.search_name')} placeholder={t('corvanto.handheld.search_name')} value={query} onChange={(e) => setQuery(e.target.value)} />
              {query.trim() !== '' ? (
                results.length === 0 ? (
                  <p className="handheld__hint">{t('corvanto.handheld.no_product')}</p>
                ) : (
                  results.map((item) => (
                    <button key={`${item.sourceBrand}/${item.id}`} type="button" className="handheld__item" aria-label={localised(item.name, language) || item.id} onClick={() => { setProduct(item); setQuery(''); }}>
                      <span>{localised(item.name, language) || item.id}</span>
                    </button>
                  ))
                )
              ) : null}
            </>
          )}
        </div>
      )}
      <button type="button" className="till-button till-button--outline" onClick={() => setScanning(true)}>
        {askingLabel ? t('corvanto.shelf_labels.scan_label') : t('corvanto.shelf_labels.scan_product')}
      </button>
      <CameraScanner
        open={scanning}
        onCode={scanned}
        onClose={() => setScanning(false)}
        title={askingLabel ? t('corvanto.shelf_labels.scan_label') : t('corvanto.shelf_labels.scan_product')}
        hint={askingLabel ? t('corvanto.shelf_labels.camera_label') : t('corvanto.shelf_labels.camera_product')}
      />
    </section>
  );
}
