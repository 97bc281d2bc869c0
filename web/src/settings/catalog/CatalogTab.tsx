// "Catalog": the venue's brands, each brand's nested sections and their items, and the item editor.
// Saving stores each changed brand's menu (as the signed-in person), which the till, its search
// and the catalog index follow at once.
import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

import { commands } from '../../generated/bindings';
import { useT } from '../../i18n/react';
import { useLoaderInto } from '../../loader';
import { errorText } from '../../logger';
import { LoadFailedNotice } from '../../notices';
import { readSetting, readSettings } from '../../platform/client';
import { member } from '../../platform/guards';
import { jsonOrNull, unwrapResult, writeSettingEntries } from '../../platform/settings';
import { settingsActor } from '../../staff/settings-actor';
import { holdsAnyPermission, useStaffState } from '../../staff/state';
import { identityOfKeys, readIdentityKeys, type VenueBrand } from '../identity';
import { writeLocalCatalog } from '../../order/catalog/local-catalog';
import { Choice, FieldRow } from '../../ui/settings-rows';
import { sectionStore, useSettingsSection } from '../../ui/settings-sections';
import { readRates, type TaxRate } from '../vat';
import { addBrand, publishBrandsIfNone, removeBrand, renameBrand, venueBrands } from './brands';
import { ItemEditor } from './ItemEditor';
import {
  addItem, addSection, allItems, findItem, findSection, itemNoun, menuDocument, menuDraft, menuProblems, moveItem, renameItem, renameSection,
  savedMenu, shapeOf, shownFields, updateItem, updateSection, walkSections, withShape, type FieldsByBrand, type ItemDraft, type MenuDraft, type NounsByBrand, type SectionDraft, type ShapeName,
} from './model';
import './catalog.css';
import { digitsWhenUnknown } from '../../format/money';

type Loaded = {
  brands: VenueBrand[];
  stored: Record<string, unknown>;
  /** The JSON text of each menu as read or last saved: a save writes only a menu whose text changed. */
  texts: Record<string, string>;
  menus: Record<string, MenuDraft>;
  digits: number;
  language: string;
  fields: FieldsByBrand | null;
  nouns: NounsByBrand | null;
  rates: TaxRate[];
};
type Selected = { kind: 'section' | 'item'; key: string } | null;

// A venue its back office manages sells the brands it publishes; the venue's own document is not
// consulted then.
async function readCatalogTab(managed: boolean): Promise<Loaded> {
  const [brands, read, storedRates] = await Promise.all([
    managed ? readIdentityKeys().then((keys) => identityOfKeys(keys).brands) : venueBrands(),
    readSettings(['venue.currencyDigits', 'catalog.languages', 'tax.defaultRateId', 'venue.vatRateBp', 'catalog.fields', 'catalog.itemNoun']),
    readSetting('tax.rates').catch(() => null),
  ]);
  const digits = read['venue.currencyDigits'] ?? digitsWhenUnknown;
  // The menus' first language, as the engine takes it from the list.
  const language = read['catalog.languages']?.[0] || 'en';
  const defaultText = read['tax.defaultRateId'] ?? null;
  const headline = read['venue.vatRateBp'] ?? null;
  const stored: Record<string, unknown> = {};
  const texts: Record<string, string> = {};
  const menus: Record<string, MenuDraft> = {};
  for (const { slug } of brands) {
    const text = unwrapResult(await commands.getCatalog({ brand: slug }));
    stored[slug] = jsonOrNull(typeof text === 'string' ? text : null);
    if (typeof text === 'string' && stored[slug] !== null) texts[slug] = text;
    menus[slug] = menuDraft(slug, stored[slug], digits, language);
  }
  return { brands, stored, texts, menus, digits, language, fields: read['catalog.fields'] ?? null, nouns: read['catalog.itemNoun'] ?? null, rates: readRates(storedRates, defaultText, headline).rates };
}

const FIELD_KEYS: Readonly<Record<string, string>> = {
  minimumAge: 'corvanto.catalog.field_minimumAge', prepMinutes: 'corvanto.catalog.field_prepMinutes', priceBasis: 'corvanto.catalog.price_basis_label',
  netWeightGrams: 'corvanto.catalog.field_net_weight', grossWeightGrams: 'corvanto.catalog.field_gross_weight', volumeMl: 'corvanto.catalog.field_volume',
};

/** The item a link asked for ({brand, itemId}), or none. */
function askedItem(state: unknown): { brand: string; itemId: string } | null {
  const item = member(state, 'item');
  const brand = member(item, 'brand');
  const itemId = member(item, 'itemId');
  return typeof brand === 'string' && typeof itemId === 'string' ? { brand, itemId } : null;
}

/** `managed`: the venue's back office owns the catalog, so it is shown to browse, not to edit. */
export function CatalogTab({ managed = false }: { managed?: boolean } = {}) {
  const { t, language: uiLanguage } = useT();
  const staff = useStaffState();
  const location = useLocation();
  const navigate = useNavigate();
  const [saved, setSaved] = useState<Loaded | null>(null);
  const [menus, setMenus] = useState<Record<string, MenuDraft>>({});
  const [shape, setShape] = useState<{ fields: FieldsByBrand | null; nouns: NounsByBrand | null }>({ fields: null, nouns: null });
  const [brand, setBrand] = useState<string | null>(null);
  const [selected, setSelected] = useState<Selected>(null);
  const [brandName, setBrandName] = useState('');
  const [brandBusy, setBrandBusy] = useState(false);
  const [brandError, setBrandError] = useState<string | null>(null);
  // Folded until opened; unfolded from the start where the venue has more than one brand to choose between.
  const [moreOpen, setMoreOpen] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const asked = useRef(askedItem(location.state));

  const read = useLoaderInto(() => readCatalogTab(managed), 'catalog settings', (loaded) => {
    setSaved(loaded);
    setMenus(loaded.menus);
    setShape({ fields: loaded.fields, nouns: loaded.nouns });
    setMoreOpen((was) => was || loaded.brands.length > 1);
    setBrand((was) => (was && loaded.brands.some((b) => b.slug === was) ? was : loaded.brands[0]?.slug ?? null));
  }, [managed]);

  // A link to one item opens it, now or once the menus are read.
  useEffect(() => {
    asked.current = askedItem(location.state) ?? asked.current;
  }, [location.key]);
  useEffect(() => {
    const want = asked.current;
    if (!want || !saved) return;
    const menu = menus[want.brand];
    const item = menu ? allItems(menu).find((i) => i.id === want.itemId) : undefined;
    asked.current = null;
    if (!menu || !item) return;
    setBrand(want.brand);
    setSelected({ kind: 'item', key: item.key });
  }, [saved, location.key]);

  const digits = saved?.digits ?? digitsWhenUnknown;
  const language = saved?.language ?? 'en';
  // Each item's stored form is worked out while the tab stands idle after a read or a save, so that
  // Save writes out only the items edited since.
  useEffect(() => {
    if (!saved) return;
    const timer = window.setTimeout(() => {
      for (const menu of Object.values(saved.menus)) menuDocument(menu, saved.digits, saved.language);
    }, 0);
    return () => window.clearTimeout(timer);
  }, [saved]);
  // A menu still the one read (just saved, or never edited) needs no comparing: the comparison
  // writes out thousands of items.
  const changedBrands = useMemo(() => (saved
    ? Object.keys(menus).filter((slug) => menus[slug] !== saved.menus[slug] && JSON.stringify(menus[slug]) !== JSON.stringify(saved.menus[slug]))
    : []), [menus, saved]);
  const shapeChanged = saved !== null && (JSON.stringify(shape.fields) !== JSON.stringify(saved.fields) || JSON.stringify(shape.nouns) !== JSON.stringify(saved.nouns));
  const dirty = changedBrands.length > 0 || shapeChanged;
  // The tree's rows take a translator that changes with the language only (the hook hands out a
  // new one on every draw), so that a row is drawn again only when its own item changes.
  const rowT = useMemo(() => t, [uiLanguage]);
  const fieldNames = useMemo(() => Object.fromEntries(Object.entries(FIELD_KEYS).map(([field, key]) => [field, t(key)])), [t]);
  const problems = changedBrands.flatMap((slug) => menuProblems(menus[slug]!, digits, fieldNames, itemNoun(shape.nouns, slug)));

  useSettingsSection('catalog', {
    isDirty: dirty,
    problems,
    submit: async () => {
      if (!saved) return;
      // The first menu of a venue whose brands were never published: the brand it is saved under
      // must be the one the till sells. The documents are written out meanwhile.
      const published = publishBrandsIfNone();
      const before = changedBrands.map((slug) => ({ brand: slug, menu: saved.stored[slug] ?? null, text: saved.texts[slug] }));
      const after = changedBrands.map((slug) => {
        const menu = menuDocument(menus[slug]!, digits, language);
        return { brand: slug, menu, text: JSON.stringify(menu) };
      });
      await published;
      const writing = writeLocalCatalog(before, after);
      // What was saved is read again as stored (new elements keep the ids they were saved with),
      // worked out while the write is under way and shown once it landed.
      const stored = { ...saved.stored };
      const texts = { ...saved.texts };
      const next = { ...menus };
      for (const { brand: slug, menu, text } of after) {
        stored[slug] = menu;
        texts[slug] = text;
        next[slug] = savedMenu(menus[slug]!, saved.menus[slug] ?? menuDraft(slug, null, digits, language), menu, digits, language);
      }
      await writing;
      if (shapeChanged) await writeSettingEntries(settingsActor(), [['catalog.fields', shape.fields ?? {}], ['catalog.itemNoun', shape.nouns ?? {}]]);
      // The save bar says so as soon as everything landed, before this tab is drawn again.
      sectionStore.report('catalog', false, []);
      const key = selected ? selectedId(menus, brand, selected) : null;
      setSaved({ ...saved, stored, texts, menus: next, fields: shape.fields, nouns: shape.nouns });
      setMenus(next);
      if (key && brand && next[brand]) setSelected(reselect(next[brand]!, selected!.kind, key));
    },
    reset: () => {
      if (!saved) return;
      setMenus(saved.menus);
      setShape({ fields: saved.fields, nouns: saved.nouns });
      setSelected(null);
    },
  }, { label: t('corvanto.settings_nav.catalog') });

  if (read.status === 'failed' && saved === null) {
    return <LoadFailedNotice title={t('corvanto.settings_page.read_failed')} detail={read.error} onRetry={read.reload} />;
  }
  if (!saved || brand === null) return null;
  const menu = menus[brand] ?? menuDraft(brand, null, digits, language);
  const setMenu = (next: MenuDraft) => setMenus({ ...menus, [brand]: next });
  const nounWord = (noun: string) => (t(`corvanto.catalog_tab.noun_${noun}`) === `corvanto.catalog_tab.noun_${noun}` ? noun : t(`corvanto.catalog_tab.noun_${noun}`));
  const noun = itemNoun(shape.nouns, brand);
  const word = nounWord(noun);
  const brandLabel = (b: VenueBrand) => b.name.trim() || b.slug;
  const current = saved.brands.find((b) => b.slug === brand);

  const brandAction = async (action: () => Promise<unknown>) => {
    setBrandBusy(true);
    setBrandError(null);
    try {
      await action();
      setConfirmDelete(false);
      setBrandName('');
      read.reload();
    } catch (error) {
      setBrandError(errorText(error));
    } finally {
      setBrandBusy(false);
    }
  };

  const sectionOptions: { key: string; label: string }[] = [];
  walkSections(menu.sections, (s, path) => sectionOptions.push({
    key: s.key, label: [...path, s].map((p) => p.title.trim() || t('corvanto.catalog_tab.unnamed_section')).join(' › '),
  }));
  const foundItem = selected?.kind === 'item' ? findItem(menu, selected.key) : null;
  const foundSection = selected?.kind === 'section' ? findSection(menu, selected.key) : null;

  const addSectionTo = (parent: string | null) => {
    const [next, key] = addSection(menu, parent);
    setMenu(next);
    setSelected({ kind: 'section', key });
  };
  const addItemTo = (section: string) => {
    const [next, key] = addItem(menu, section);
    setMenu(next);
    setSelected({ kind: 'item', key });
  };

  return (
    <div className="catalog-tab">

      <div className="catalog-tab__split">
        <nav className="catalog-tree" role="navigation" aria-label={t('corvanto.catalog_tab.menu', { brand: current ? brandLabel(current) : brand })}>
          {menu.sections.length === 0 ? <p className="settings-row__hint">{t('corvanto.catalog_tab.empty')}</p> : null}
          <CatalogTree sections={menu.sections} selected={selected} onSelect={setSelected} t={rowT} word={word} />
          {managed ? null : <button type="button" className="button-outline" onClick={() => addSectionTo(null)}>{t('corvanto.catalog_tab.add_section')}</button>}
        </nav>
        {/* What the back office serves is browsed here, every field shown and none editable. */}
        <fieldset className="catalog-tab__editor" disabled={managed}>
          {foundItem ? (
            <ItemEditor
              key={foundItem.item.key}
              item={foundItem.item}
              sectionKey={foundItem.section.key}
              sections={sectionOptions}
              noun={noun}
              fields={shownFields(shape.fields, brand)}
              showCost={holdsAnyPermission(['catalog.cost'], staff)}
              rates={saved.rates}
              language={language}
              onRename={(name) => setMenu(renameItem(menu, foundItem.item.key, name))}
              onChange={(item) => setMenu(updateItem(menu, item.key, () => item))}
              onMove={(to) => setMenu(moveItem(menu, foundItem.item.key, to))}
              onRemove={() => {
                setMenu(updateItem(menu, foundItem.item.key, () => null));
                setSelected({ kind: 'section', key: foundItem.section.key });
              }}
              onRouting={() => navigate('/settings', { state: { tab: 'stations', sub: 'routing' } })}
            />
          ) : foundSection ? (
            <SectionEditor section={foundSection} word={word} t={t}
              onRename={(title) => setMenu(renameSection(menu, foundSection.key, title))}
              onAddItem={() => addItemTo(foundSection.key)}
              onAddSection={() => addSectionTo(foundSection.key)}
              onRemove={() => {
                setMenu(updateSection(menu, foundSection.key, () => null));
                setSelected(null);
              }} />
          ) : (
            <p className="settings-row__hint">{t('corvanto.catalog_tab.pick', { noun: word })}</p>
          )}
        </fieldset>
      </div>
      {/* Brands and the catalog's shape are set once, so they sit below the menu, folded: the tree is
          the first thing seen, and a hint that appears with the first edit never pushes it down. */}
      <details className="catalog-tab__more" open={moreOpen} onToggle={(event) => setMoreOpen(event.currentTarget.open)}>
        <summary>{t('corvanto.catalog_tab.brands_more')}</summary>
        <section className="settings-block catalog-tab__brands" role="region" aria-label={t('corvanto.catalog_tab.brands')}>
          <FieldRow label={t('corvanto.catalog_tab.brand')}>
            {(id) => <Choice id={id} value={brand} options={saved.brands.map((b) => ({ value: b.slug, label: brandLabel(b) }))} onChange={(slug) => {
              setBrand(slug);
              setSelected(null);
              setConfirmDelete(false);
            }} />}
          </FieldRow>
          {managed ? null : (<>
          <FieldRow label={t('corvanto.catalog_tab.shape')} hint={t('corvanto.catalog_tab.shape_hint')}>
            {(id) => <Choice<ShapeName> id={id} value={shapeOf(shape.fields, shape.nouns, brand)} options={[
              { value: 'restaurant', label: t('corvanto.catalog_tab.shape_restaurant') },
              { value: 'retail', label: t('corvanto.catalog_tab.shape_retail') },
              { value: 'absent', label: t('corvanto.catalog_tab.shape_absent') },
            ]} onChange={(chosen) => setShape(withShape(shape.fields, shape.nouns, brand, chosen))} />}
          </FieldRow>
          <FieldRow label={t('corvanto.catalog_tab.brand_name')} hint={dirty ? t('corvanto.catalog_tab.brands_after_save') : undefined}>
            {(id) => <input id={id} type="text" value={brandName} onChange={(event) => setBrandName(event.target.value)} />}
          </FieldRow>
          <div className="settings-actions">
            <button type="button" className="button-outline" disabled={brandBusy || dirty} onClick={() => void brandAction(async () => setBrand(await addBrand(brandName)))}>
              {t('corvanto.catalog_tab.add_brand')}
            </button>
            <button type="button" className="button-outline" disabled={brandBusy || dirty} onClick={() => void brandAction(() => renameBrand(brand, brandName))}>
              {t('corvanto.catalog_tab.rename_brand', { name: current ? brandLabel(current) : brand })}
            </button>
            {confirmDelete ? (
              <>
                <button type="button" className="button-outline button-danger" disabled={brandBusy || dirty} onClick={() => void brandAction(() => removeBrand(brand))}>
                  {t('corvanto.catalog_tab.delete_brand_confirm', { name: current ? brandLabel(current) : brand })}
                </button>
                <button type="button" className="button-outline" onClick={() => setConfirmDelete(false)}>{t('corvanto.catalog_tab.keep_brand')}</button>
              </>
            ) : (
              <button type="button" className="button-outline" disabled={brandBusy || dirty} onClick={() => setConfirmDelete(true)}>
                {t('corvanto.catalog_tab.delete_brand', { name: current ? brandLabel(current) : brand })}
              </button>
            )}
          </div>
          {brandError ? <p role="alert" className="catalog-tab__error">{brandError}</p> : null}
          </>)}
        </section>
      </details>
    </div>
  );
}

function selectedId(menus: Record<string, MenuDraft>, brand: string | null, selected: NonNullable<Selected>): string | null {
  const menu = brand ? menus[brand] : undefined;
  if (!menu) return null;
  return selected.kind === 'item' ? findItem(menu, selected.key)?.item.id ?? null : findSection(menu, selected.key)?.id ?? null;
}

function reselect(menu: MenuDraft, kind: 'section' | 'item', id: string): Selected {
  if (kind === 'item') {
    const item = allItems(menu).find((i) => i.id === id);
    return item ? { kind, key: item.key } : null;
  }
  let key: string | null = null;
  walkSections(menu.sections, (s) => {
    if (s.id === id && key === null) key = s.key;
  });
  return key ? { kind, key } : null;
}

type T = (key: string, values?: Record<string, unknown>) => string;

/** One line of the tree: a section or an item, at its depth. */
export type TreeRow = { kind: 'section'; section: SectionDraft; depth: number } | { kind: 'item'; item: ItemDraft; depth: number };

/** The tree's lines in order: each section, then its items, then its own sections. */
export function treeRows(sections: SectionDraft[], depth = 0, out: TreeRow[] = []): TreeRow[] {
  for (const section of sections) {
    out.push({ kind: 'section', section, depth });
    for (const item of section.items) out.push({ kind: 'item', item, depth: depth + 1 });
    treeRows(section.sections, depth + 1, out);
  }
  return out;
}

const rowKey = (row: TreeRow) => (row.kind === 'section' ? row.section.key : row.item.key);
// A line's height before it is measured: the 40-pixel button and the gap under it.
const ROW_PX = 44;

// One line, drawn again only when its section or item, its place, its pressed state or the words
// change: a large menu has thousands, of which only those in view exist, and each is as few nodes
// as it can be (an item's price is drawn by the style sheet from `data-price`).
const TreeLine = memo(function TreeLine({ row, index, start, pressed, onSelect, measure, t, word }: {
  row: TreeRow; index: number; start: number; pressed: boolean; onSelect: (s: Selected) => void; measure: (el: Element | null) => void; t: T; word: string;
}) {
  const style = { transform: `translateY(${start}px)`, paddingInlineStart: `${row.depth}rem` };
  if (row.kind === 'section') {
    const { section } = row;
    return (
      <li ref={measure} data-index={index} className="catalog-tree__line" style={style}>
        <button type="button" className="catalog-tree__section" aria-pressed={pressed} onClick={() => onSelect({ kind: 'section', key: section.key })}>
          {section.title.trim() || t('corvanto.catalog_tab.unnamed_section')}
        </button>
      </li>
    );
  }
  const { item } = row;
  const name = item.name.trim() || t('corvanto.catalog_tab.unnamed_item', { noun: word });
  return (
    <li ref={measure} data-index={index} className="catalog-tree__line" style={style}>
      <button type="button" className="catalog-tree__item" aria-pressed={pressed} aria-label={name} data-price={item.priceText} onClick={() => onSelect({ kind: 'item', key: item.key })}>
        {name}
      </button>
    </li>
  );
});

/**
 * The menu's sections and items as one scrolling list of which only the lines in view are drawn,
 * so that a menu of thousands of items opens, saves and is left without building or taking down
 * thousands of rows. The selected line is scrolled into view when it is chosen from elsewhere.
 */
export function CatalogTree({ sections, selected, onSelect, t, word }: {
  sections: SectionDraft[]; selected: Selected; onSelect: (s: Selected) => void; t: T; word: string;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => treeRows(sections), [sections]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_PX,
    getItemKey: (i) => rowKey(rows[i]!),
    overscan: 6,
  });
  const selectedIndex = selected ? rows.findIndex((row) => rowKey(row) === selected.key) : -1;
  useEffect(() => {
    if (selectedIndex >= 0) virtualizer.scrollToIndex(selectedIndex, { align: 'auto' });
  }, [selected?.key]);
  if (rows.length === 0) return null;
  return (
    <div ref={scroller} className="catalog-tree__scroller">
      <ul className="catalog-tree__list" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((virtual) => {
          const row = rows[virtual.index]!;
          return (
            <TreeLine key={virtual.key} row={row} index={virtual.index} start={virtual.start} pressed={selected?.key === rowKey(row)}
              onSelect={onSelect} measure={virtualizer.measureElement} t={t} word={word} />
          );
        })}
      </ul>
    </div>
  );
}

function SectionEditor({ section, word, t, onRename, onAddItem, onAddSection, onRemove }: {
  section: SectionDraft; word: string; t: T; onRename: (title: string) => void; onAddItem: () => void; onAddSection: () => void; onRemove: () => void;
}) {
  return (
    <section className="settings-block catalog-editor" role="region" aria-label={t('corvanto.catalog_tab.section_editor')}>
      <h2 className="catalog-editor__title">{section.title.trim() || t('corvanto.catalog_tab.unnamed_section')}</h2>
      <FieldRow label={t('corvanto.catalog_tab.section_name')} hint={t('corvanto.catalog_tab.id_hint', { id: section.id })}>
        {(id) => <input id={id} type="text" value={section.title} onChange={(event) => onRename(event.target.value)} />}
      </FieldRow>
      <div className="settings-actions">
        <button type="button" className="button-outline" onClick={onAddItem}>{t('corvanto.catalog_tab.add_item', { noun: word })}</button>
        <button type="button" className="button-outline" onClick={onAddSection}>{t('corvanto.catalog_tab.add_subsection')}</button>
        <button type="button" className="button-outline button-danger" onClick={onRemove}>{t('corvanto.catalog_tab.remove_section')}</button>
      </div>
    </section>
  );
}
