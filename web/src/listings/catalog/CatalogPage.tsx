// The "Catalog" page of a platform listing: the platform's own catalog read back, single-product
// availability and price, and the one-time copy of that catalog into the venue's catalog.
import { useEffect, useMemo, useState } from 'react';

import { readManaged } from '../../platform/backoffice-client';
import { digitsOfCurrency, digitsWhenUnknown, formatMoneyIn } from '../../format/money';
import { useT } from '../../i18n/react';
import { failureMessage } from '../../intake/errors';
import { readSettings } from '../../platform/client';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { TillDialog } from '../../ui/Dialog';
import { listingsLink } from '../link';
import type { ListingRow } from '../openness';
import { findListingRow } from '../page/useListing';
import { useListingRows } from '../useListingRows';
import { CatalogView, listingBrand, type Loaded } from './CatalogView';
import { venueCatalogDoor, type VenueCatalogDoor } from './venue-door';
import { baseLanguage, MARKUP_MAX, readMarkup, seedSections, type SeedReport } from './seeding';
import './platform-catalog.css';

const K = 'corvanto.platform_catalog.';

export function CatalogPage({ listingId }: { listingId: string }) {
  const { t } = useT();
  const { rows } = useListingRows();
  const row = findListingRow(rows, listingId);
  // Kept here: the copy moves the listing onto its new brand, and the view below reads again.
  const [copied, setCopied] = useState<string | null>(null);
  const client = row ? listingsLink()?.bridgeFor?.(row.bridgeVenueId) ?? null : null;
  if (!row) return null;
  if (!client) return <p role="alert">{t(`${K}not_connected`)}</p>;
  const door = venueCatalogDoor();
  return (
    <>
      {copied ? <p role="status">{copied}</p> : null}
      <CatalogView row={row} client={client} aside={door ? (loaded) => <CopyOffer door={door} row={row} loaded={loaded} onCopied={setCopied} /> : undefined} />
    </>
  );
}

type Venue = { currency: string; digits: number; language: string; managed: boolean | null; brandName: string; brand: string; brandItems: number };

function useVenue(door: VenueCatalogDoor, row: ListingRow, deviceLanguage: string): Venue | null {
  const [venue, setVenue] = useState<Venue | null>(null);
  useEffect(() => {
    let live = true;
    void (async () => {
      const [read, managed, brands] = await Promise.all([
        readSettings(['venue.currency', 'venue.currencyDigits', 'catalog.languages', 'intake.venueMap']),
        readManaged(), door.brands(),
      ]);
      const digits = read['venue.currencyDigits'] ?? digitsWhenUnknown;
      const language = baseLanguage(read['catalog.languages']?.[0] || deviceLanguage);
      const brand = listingBrand(read['intake.venueMap'], row);
      const brandItems = brand ? await door.itemCount(brand, digits, language) : 0;
      if (live) setVenue({
        currency: read['venue.currency'] ?? '', digits, language, managed, brand, brandItems,
        brandName: brands.find((b) => b.slug === brand)?.name ?? brand,
      });
    })().catch(() => undefined);
    return () => {
      live = false;
    };
  }, [door, row.bridgeVenueId, row.platform, row.brands, deviceLanguage]);
  return venue;
}

function CopyOffer({ door, row, loaded, onCopied }: { door: VenueCatalogDoor; row: ListingRow; loaded: Loaded; onCopied: (text: string) => void }) {
  const { t, language } = useT();
  const venue = useVenue(door, row, language);
  const [open, setOpen] = useState(false);
  if (!venue) return null;
  const listingCurrency = row.listing.currency ?? loaded.menu.items[0]?.currency ?? venue.currency;
  let reason: string | null = null;
  if (venue.managed !== false) reason = t(`${K}copy_managed`);
  else if (listingCurrency !== venue.currency || digitsOfCurrency(listingCurrency) !== venue.digits)
    reason = t(`${K}copy_currency`, { listingCurrency, venueCurrency: venue.currency });
  else if (loaded.menu.truncated) reason = t(`${K}copy_truncated`);
  else if (loaded.menu.items.length === 0) reason = t(`${K}copy_empty`);
  return (
    <div className="platform-catalog__copy">
      {reason ? <p className="platform-catalog__note">{reason}</p> : (
        <button type="button" className="till-button till-button--outline" onClick={() => setOpen(true)}>{t(`${K}copy_open`)}</button>
      )}
      {open ? <CopyDialog door={door} row={row} loaded={loaded} venue={venue} currency={listingCurrency} onClose={() => setOpen(false)} onDone={(text) => {
        onCopied(text);
        setOpen(false);
      }} /> : null}
    </div>
  );
}

function summary(report: SeedReport, currency: string, t: (key: string, values?: Record<string, unknown>) => string): string[] {
  const head = [
    t(`${K}sum_items`, { count: report.items }), t(`${K}sum_sections`, { count: report.sections }),
    ...(report.subsections > 0 ? [t(`${K}sum_subsections`, { count: report.subsections })] : []),
    t(`${K}sum_groups`, { count: report.withOptionGroups }),
    report.withPhotos > 0 ? t(`${K}sum_photos`, { count: report.withPhotos }) : t(`${K}sum_no_photos`),
  ].join(' · ');
  const counts: [keyof SeedReport, string][] = [
    ['skippedNoIdentity', 'sum_no_code'], ['duplicateSkus', 'sum_duplicate_codes'], ['duplicateBarcodes', 'sum_duplicate_barcodes'],
    ['invalidBarcodes', 'sum_invalid_barcodes'], ['withFees', 'sum_fees'],
  ];
  return [head, ...counts.flatMap(([key, text]) => (report[key] ? [t(`${K}${text}`, { count: report[key] })] : [])), t(`${K}sum_unavailable`), t(`${K}sum_currency`, { currency })];
}

function CopyDialog({ door, row, loaded, venue, currency, onClose, onDone }: {
  door: VenueCatalogDoor; row: ListingRow; loaded: Loaded; venue: Venue; currency: string; onClose: () => void; onDone: (text: string) => void;
}) {
  const { t } = useT();
  const [target, setTarget] = useState<'new' | 'replace'>('new');
  const [name, setName] = useState(row.name);
  const [typedMarkup, setTypedMarkup] = useState('');
  const [busy, setBusy] = useState(false);
  const [problems, setProblems] = useState<string[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const markup = readMarkup(typedMarkup);
  const seeded = useMemo(() => ('markup' in markup ? seedSections(loaded.menu.items, loaded.tree, markup.markup, venue.language) : null), [loaded, markup, venue.language]);
  const canReplace = venue.brand !== '';
  const ready = seeded !== null && seeded.report.items > 0 && (target === 'replace' ? canReplace : name.trim() !== '');
  const example = seeded?.report.example;

  const confirm = async () => {
    if (!seeded || !ready || busy) return;
    setBusy(true);
    setProblems(null);
    setFailure(null);
    try {
      const outcome = await door.copy(target === 'new' ? { kind: 'new', name } : { kind: 'replace', brand: venue.brand }, seeded.sections, venue.digits, venue.language,
        { bridgeVenueId: row.bridgeVenueId, platform: row.platform });
      if (!outcome.ok) setProblems(outcome.problems);
      else onDone(t(target === 'new' ? `${K}copy_created` : `${K}copy_replaced`, { brand: outcome.brandName, count: seeded.report.items }));
    } catch (e) {
      setFailure(failureMessage(e) || t(`${K}copy_failed`));
    } finally {
      setBusy(false);
    }
  };

  const count = seeded?.report.items ?? 0;
  return (
    <TillDialog title={t(`${K}copy_title`)} onClose={() => !busy && onClose()} wide cancel>
      <div className="platform-catalog__copy-form">
        <p>{t(`${K}copy_lead`)}</p>
        <fieldset>
          <legend>{t(`${K}copy_target`)}</legend>
          <label><input type="radio" name="copy-target" checked={target === 'new'} onChange={() => setTarget('new')} /> {t(`${K}copy_new`)}</label>
          {target === 'new' ? (
            <>
              <label>{t(`${K}copy_brand_name`)} <input value={name} onChange={(e) => setName(e.target.value)} /></label>
              <p className="platform-catalog__note">{t(`${K}copy_new_note`)}</p>
            </>
          ) : null}
          {canReplace ? (
            <label><input type="radio" name="copy-target" checked={target === 'replace'} onChange={() => setTarget('replace')} /> {t(`${K}copy_replace`, { brand: venue.brandName })}</label>
          ) : null}
          {target === 'replace' ? <p className="platform-catalog__note">{venue.brandItems > 0 ? t(`${K}copy_replace_count`, { count: venue.brandItems }) : t(`${K}copy_replace_empty`)}</p> : null}
        </fieldset>
        <label>{t(`${K}copy_markup`)} <input inputMode="numeric" value={typedMarkup} onChange={(e) => setTypedMarkup(e.target.value)} /></label>
        {'problem' in markup ? <p role="alert">{t(`${K}copy_markup_bad`, { max: MARKUP_MAX })}</p> : null}
        {example ? <p role="status">{t(`${K}copy_example`, { name: example.name, platform: formatMoneyIn(example.platformMinor, currency), house: formatMoneyIn(example.houseMinor, currency) })}</p> : null}
        {seeded ? <ul className="platform-catalog__summary">{summary(seeded.report, currency, t).map((line) => <li key={line}>{line}</li>)}</ul> : null}
        {problems ? (
          <div role="alert">
            <p>{t(`${K}copy_problems`)}</p>
            <ul>{problems.map((p) => <li key={p}>{p}</li>)}</ul>
          </div>
        ) : null}
        {failure ? <p role="alert">{failure}</p> : null}
        {target === 'new' ? (
          <button type="button" className="till-button till-button--primary" disabled={!ready || busy} onClick={() => void confirm()}>{t(`${K}copy_create`, { count })}</button>
        ) : (
          <ConfirmButton className="till-button till-button--danger" disabled={!ready || busy} onConfirm={() => void confirm()}>{t(`${K}copy_replace_with`, { count })}</ConfirmButton>
        )}
      </div>
    </TillDialog>
  );
}
