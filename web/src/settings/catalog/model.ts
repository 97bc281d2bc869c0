// The catalog tab's working copy of one brand's menu: sections, their items and the items' option
// groups, each with the texts being typed (a price is kept as typed, so "4," can become "4,50").
// Every member the tab does not edit rides along untouched, and a saved element keeps its id.
import { isRecord } from '../../order/catalog/catalog-walk';
import { idFrom, moneyText, readMoneyText } from '../texts';
import { translate } from '../../i18n/i18n';

type Json = Record<string, unknown>;

export type OptionDraft = { slug: string; fresh: boolean; label: string; deltaText: string; rest: Json };
export type GroupDraft = {
  slug: string;
  fresh: boolean;
  label: string;
  type: 'choose-one' | 'choose-any';
  required: boolean;
  defaults: string[];
  options: OptionDraft[];
  rest: Json;
};
/** Number fields typed as text: empty leaves the member out. */
export const NUMBER_FIELDS = ['minimumAge', 'prepMinutes', 'priceBasis', 'netWeightGrams', 'grossWeightGrams', 'volumeMl'] as const;
export type NumberField = (typeof NUMBER_FIELDS)[number];
export type ItemDraft = {
  /** The screen's own handle on the element, never stored. */
  key: string;
  id: string;
  fresh: boolean;
  /** The stored name, so an untouched one is written back as it was. */
  nameRaw: unknown;
  name: string;
  priceText: string;
  costText: string;
  numbers: Record<NumberField, string>;
  groups: GroupDraft[];
  /** Every other member of the stored item, edited in place (photo, VAT rate, stock, barcodes…). */
  rest: Json;
};
export type SectionDraft = { key: string; id: string; fresh: boolean; titleRaw: unknown; title: string; items: ItemDraft[]; kept: unknown[]; sections: SectionDraft[]; rest: Json };
export type MenuDraft = { brand: string; sections: SectionDraft[]; entryRest: Json; document: Json };

let keys = 0;
const nextKey = () => `k${++keys}`;

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** A stored name or title in the language: its own text, else the English or first one. */
export function textIn(value: unknown, language: string): string {
  if (typeof value === 'string') return value;
  if (!isRecord(value)) return '';
  const own = value[language];
  if (typeof own === 'string') return own;
  const english = value.en;
  if (typeof english === 'string') return english;
  return text(Object.values(value).find((v) => typeof v === 'string'));
}

/** The name as stored: unchanged when not edited, else the language's text laid over the others. */
export function localWrite(raw: unknown, typed: string, language: string): unknown {
  if (raw !== undefined && textIn(raw, language) === typed) return raw;
  return isRecord(raw) ? { ...raw, [language]: typed } : { [language]: typed };
}

function without(value: Json, keys: readonly string[]): Json {
  return Object.fromEntries(Object.entries(value).filter(([key]) => !keys.includes(key)));
}

function numbersOf(text: (field: NumberField) => string): Record<NumberField, string> {
  return {
    minimumAge: text('minimumAge'), prepMinutes: text('prepMinutes'), priceBasis: text('priceBasis'),
    netWeightGrams: text('netWeightGrams'), grossWeightGrams: text('grossWeightGrams'), volumeMl: text('volumeMl'),
  };
}

const wholeText = (value: unknown) => (typeof value === 'number' && Number.isSafeInteger(value) ? String(value) : '');

function optionDraft(value: Json, digits: number): OptionDraft {
  const delta = value.priceDeltaMinor;
  return {
    slug: text(value.slug),
    fresh: false,
    label: textIn(value.label ?? value.name ?? value.slug, 'en'),
    deltaText: typeof delta === 'number' && Number.isSafeInteger(delta) ? moneyText(delta, digits) : '',
    rest: without(value, ['slug', 'label', 'priceDeltaMinor']),
  };
}

function groupDraft(value: Json, digits: number): GroupDraft {
  return {
    slug: text(value.slug),
    fresh: false,
    label: textIn(value.label ?? value.name ?? value.slug, 'en'),
    type: value.type === 'choose-any' ? 'choose-any' : 'choose-one',
    required: value.required === true,
    defaults: Array.isArray(value.defaults) ? value.defaults.filter((d): d is string => typeof d === 'string') : [],
    options: Array.isArray(value.options) ? value.options.filter(isRecord).map((o) => optionDraft(o, digits)) : [],
    rest: without(value, ['slug', 'label', 'type', 'required', 'defaults', 'options']),
  };
}

function itemDraft(value: Json, digits: number, language: string): ItemDraft {
  const price = value.priceMinor;
  const cost = value.costMinor;
  return {
    key: nextKey(),
    id: text(value.id),
    fresh: false,
    nameRaw: value.name,
    name: textIn(value.name, language),
    priceText: typeof price === 'number' && Number.isSafeInteger(price) ? moneyText(price, digits) : '',
    costText: typeof cost === 'number' && Number.isSafeInteger(cost) ? moneyText(cost, digits) : '',
    numbers: numbersOf((field) => wholeText(value[field])),
    groups: Array.isArray(value.modifications) ? value.modifications.filter(isRecord).map((g) => groupDraft(g, digits)) : [],
    rest: without(value, ['id', 'name', 'priceMinor', 'costMinor', 'modifications', ...NUMBER_FIELDS]),
  };
}

function sectionDraft(value: Json, digits: number, language: string): SectionDraft {
  const items = Array.isArray(value.items) ? value.items : [];
  return {
    key: nextKey(),
    id: text(value.id),
    fresh: false,
    titleRaw: value.title,
    title: textIn(value.title, language),
    items: items.filter(isRecord).map((i) => itemDraft(i, digits, language)),
    kept: items.filter((i) => !isRecord(i)),
    sections: Array.isArray(value.sections) ? value.sections.filter(isRecord).map((s) => sectionDraft(s, digits, language)) : [],
    rest: without(value, ['id', 'title', 'items', 'sections']),
  };
}

/** The working copy of a brand's stored menu document (none stored: an empty menu). */
export function menuDraft(brand: string, stored: unknown, digits: number, language: string): MenuDraft {
  const document = isRecord(stored) ? stored : {};
  const entries = Array.isArray(document.brands) ? document.brands : [];
  const entry = entries.find((e) => isRecord(e) && e.brand === brand);
  const own = isRecord(entry) ? entry : {};
  return {
    brand,
    sections: Array.isArray(own.sections) ? own.sections.filter(isRecord).map((s) => sectionDraft(s, digits, language)) : [],
    entryRest: without(own, ['brand', 'sections']),
    document,
  };
}

/**
 * The menu as a save of `draft` reads back (what `menuDraft` gives of `document`, the document
 * written from it), under the draft's handles. Only what changed since `before`, the menu as last
 * read, is read back anew: an item still the object read then stays that object, and one that
 * reads back as drafted stays the draft's, so the screen redraws only what the save changed and a
 * large menu is not parsed again after every save.
 */
export function savedMenu(draft: MenuDraft, before: MenuDraft, document: Json, digits: number, language: string): MenuDraft {
  const read = new Set(allItems(before));
  const itemBack = (item: ItemDraft): ItemDraft => {
    if (read.has(item)) return item;
    const back = { ...itemDraft(itemOut(item, digits, language), digits, language), key: item.key };
    return JSON.stringify(back) === JSON.stringify(item) ? item : back;
  };
  const sectionBack = (section: SectionDraft): SectionDraft => {
    const titleRaw = localWrite(section.titleRaw, section.title.trim(), language);
    return {
      ...section, fresh: false, titleRaw, title: textIn(titleRaw, language),
      items: section.items.map(itemBack), sections: section.sections.map(sectionBack),
    };
  };
  return { ...draft, sections: draft.sections.map(sectionBack), document };
}

// ---- Ids -----------------------------------------------------------------------------------

export function walkSections(sections: readonly SectionDraft[], visit: (section: SectionDraft, path: SectionDraft[]) => void, path: SectionDraft[] = []): void {
  for (const section of sections) {
    visit(section, path);
    walkSections(section.sections, visit, [...path, section]);
  }
}

export function allItems(menu: MenuDraft): ItemDraft[] {
  const items: ItemDraft[] = [];
  walkSections(menu.sections, (s) => items.push(...s.items));
  return items;
}

export function allSections(menu: MenuDraft): SectionDraft[] {
  const sections: SectionDraft[] = [];
  walkSections(menu.sections, (s) => sections.push(s));
  return sections;
}

/** The id a new element takes from its name: free among the others of its list. */
export const freshId = (name: string, others: readonly string[], fallback: string) => idFrom(name, others, fallback);

// ---- Money and numbers ---------------------------------------------------------------------

export type PriceReading = { minor: number } | { problem: 'unreadable' | 'negative' };
export function readPrice(typed: string, digits: number): PriceReading {
  const minor = readMoneyText(typed, digits);
  if (minor === null) return { problem: 'unreadable' };
  return minor < 0 ? { problem: 'negative' } : { minor };
}

const readWhole = (typed: string): number | null | 'bad' => {
  const trimmed = typed.trim();
  if (trimmed === '') return null;
  return /^\d+$/.test(trimmed) && Number.isSafeInteger(Number(trimmed)) ? Number(trimmed) : 'bad';
};

// ---- Problems ------------------------------------------------------------------------------

/** What keeps the menu from being saved, in the order the menu lists it. */
// Each names the dish (or its section) first and the field in plain words, as the owner reads the
// menu: "Starters: a dish has no name", "Sirloin steak: the price is missing".
export function menuProblems(menu: MenuDraft, digits: number, fieldNames: Readonly<Record<string, string>> = {}, noun = 'item'): string[] {
  const problems: string[] = [];
  walkSections(menu.sections, (section) => {
    const where = section.title.trim() || section.id || 'a section';
    if (section.title.trim() === '') problems.push(translate('corvanto.catalog_rules.section_no_name'));
    for (const item of section.items) {
      const name = item.name.trim();
      if (name === '') problems.push(`${where}: a ${noun} has no name`);
      const called = name || item.id || `an unnamed ${noun}`;
      const price = readPrice(item.priceText, digits);
      if ('problem' in price)
        problems.push(price.problem === 'negative' ? `${called}: the price cannot be negative`
          : item.priceText.trim() === '' ? `${called}: the price is missing` : `${called}: the price “${item.priceText.trim()}” is not an amount`);
      if (item.costText.trim() !== '' && 'problem' in readPrice(item.costText, digits)) problems.push(`${called}: the cost “${item.costText.trim()}” is not an amount`);
      for (const field of NUMBER_FIELDS)
        if (readWhole(item.numbers[field]) === 'bad') problems.push(`${called}: ${fieldNames[field] ?? field} must be a whole number`);
      for (const group of item.groups) {
        const label = group.label.trim() || group.slug || 'a group';
        if (group.label.trim() === '') problems.push(`${called}: an option group has no name`);
        if (group.options.length === 0) problems.push(group.label.trim() === '' ? `${called}: an option group has no options yet` : `${label} has no options yet`);
        for (const option of group.options) {
          if (option.label.trim() === '') problems.push(`${called}: an option of ${label} has no name`);
          if (option.deltaText.trim() !== '' && readMoneyText(option.deltaText, digits) === null)
            problems.push(`${called}: the price of ${option.label.trim() || option.slug} is not an amount`);
        }
      }
    }
  });
  return problems;
}

// ---- Writing back --------------------------------------------------------------------------

function optionOut(option: OptionDraft, digits: number): Json {
  return { ...option.rest, slug: option.slug, label: option.label.trim(), priceDeltaMinor: readMoneyText(option.deltaText, digits) ?? 0 };
}

function groupOut(group: GroupDraft, digits: number): Json {
  const slugs = group.options.map((o) => o.slug);
  return {
    ...group.rest,
    slug: group.slug,
    label: group.label.trim(),
    type: group.type,
    required: group.required,
    defaults: group.defaults.filter((d) => slugs.includes(d)),
    options: group.options.map((o) => optionOut(o, digits)),
  };
}

// Each draft item's stored form, by the draft object (drafts are never changed in place): a save
// of a large menu writes out again only the items edited since the last.
const itemsOut = new WeakMap<ItemDraft, { digits: number; language: string; out: Json }>();

function itemOut(item: ItemDraft, digits: number, language: string): Json {
  const known = itemsOut.get(item);
  if (known && known.digits === digits && known.language === language) return known.out;
  const out = itemWrittenOut(item, digits, language);
  itemsOut.set(item, { digits, language, out });
  return out;
}

function itemWrittenOut(item: ItemDraft, digits: number, language: string): Json {
  const out: Json = { ...item.rest, id: item.id, name: localWrite(item.nameRaw, item.name.trim(), language) };
  const price = readPrice(item.priceText, digits);
  out.priceMinor = 'minor' in price ? price.minor : 0;
  const cost = readMoneyText(item.costText, digits);
  if (cost !== null && cost >= 0) out.costMinor = cost;
  for (const field of NUMBER_FIELDS) {
    const n = readWhole(item.numbers[field]);
    if (typeof n === 'number') out[field] = n;
  }
  out.modifications = item.groups.map((g) => groupOut(g, digits));
  return out;
}

function sectionOut(section: SectionDraft, digits: number, language: string): Json {
  return {
    ...section.rest,
    id: section.id,
    title: localWrite(section.titleRaw, section.title.trim(), language),
    items: [...section.items.map((i) => itemOut(i, digits, language)), ...section.kept],
    sections: section.sections.map((s) => sectionOut(s, digits, language)),
  };
}

/** The stored document with this brand's entry rebuilt in its place, every other member kept. */
export function menuDocument(menu: MenuDraft, digits: number, language: string): Json {
  const entry = { ...menu.entryRest, brand: menu.brand, sections: menu.sections.map((s) => sectionOut(s, digits, language)) };
  const entries = Array.isArray(menu.document.brands) ? menu.document.brands : [];
  const at = entries.findIndex((e) => isRecord(e) && e.brand === menu.brand);
  const brands = at < 0 ? [...entries, entry] : entries.map((e, i) => (i === at ? entry : e));
  return { ...menu.document, brands };
}

// ---- Shapes ----------------------------------------------------------------------------

export { EDITOR_FIELDS, SHAPES, shapeOf, shownFields, itemNoun, withShape, type EditorField, type FieldsByBrand, type NounsByBrand, type ShapeName } from '../../order/catalog/shapes';

// ---- New elements --------------------------------------------------------------------------

export const emptyNumbers = (): Record<NumberField, string> => numbersOf(() => '');

export function newSection(menu: MenuDraft): SectionDraft {
  return { key: nextKey(), id: freshId('', allSections(menu).map((s) => s.id), 'section'), fresh: true, titleRaw: undefined, title: '', items: [], kept: [], sections: [], rest: {} };
}

export function newItem(menu: MenuDraft): ItemDraft {
  return {
    key: nextKey(), id: freshId('', allItems(menu).map((i) => i.id), 'item'), fresh: true, nameRaw: undefined, name: '', priceText: '', costText: '',
    numbers: emptyNumbers(), groups: [], rest: {},
  };
}

export function newGroup(item: ItemDraft): GroupDraft {
  return { slug: freshId('', item.groups.map((g) => g.slug), 'group'), fresh: true, label: '', type: 'choose-one', required: false, defaults: [], options: [], rest: {} };
}

export function newOption(group: GroupDraft): OptionDraft {
  return { slug: freshId('', group.options.map((o) => o.slug), 'option'), fresh: true, label: '', deltaText: '', rest: {} };
}

/** A new element's id follows its name until it is saved; a saved one keeps its id. */
export function renamedId(current: { id: string; fresh: boolean }, name: string, others: readonly string[], fallback: string): string {
  return current.fresh ? freshId(name, others, fallback) : current.id;
}

// ---- Edits ---------------------------------------------------------------------------------

function mapTree(sections: readonly SectionDraft[], fn: (section: SectionDraft) => SectionDraft | null): SectionDraft[] {
  return sections.flatMap((section) => {
    const changed = fn(section);
    return changed === null ? [] : [{ ...changed, sections: mapTree(changed.sections, fn) }];
  });
}

export function updateSection(menu: MenuDraft, key: string, change: (section: SectionDraft) => SectionDraft | null): MenuDraft {
  return { ...menu, sections: mapTree(menu.sections, (s) => (s.key === key ? change(s) : s)) };
}

export function updateItem(menu: MenuDraft, key: string, change: (item: ItemDraft) => ItemDraft | null): MenuDraft {
  return {
    ...menu,
    sections: mapTree(menu.sections, (s) => (s.items.some((i) => i.key === key)
      ? { ...s, items: s.items.flatMap((i) => (i.key === key ? ((c) => (c ? [c] : []))(change(i)) : [i])) }
      : s)),
  };
}

export function findItem(menu: MenuDraft, key: string): { item: ItemDraft; section: SectionDraft } | null {
  let found: { item: ItemDraft; section: SectionDraft } | null = null;
  walkSections(menu.sections, (section) => {
    const item = section.items.find((i) => i.key === key);
    if (item && !found) found = { item, section };
  });
  return found;
}

export const findSection = (menu: MenuDraft, key: string) => allSections(menu).find((s) => s.key === key) ?? null;

/** A new section at the top (parent null) or inside the parent; the menu and the new section's key. */
export function addSection(menu: MenuDraft, parent: string | null): [MenuDraft, string] {
  const section = newSection(menu);
  if (parent === null) return [{ ...menu, sections: [...menu.sections, section] }, section.key];
  return [updateSection(menu, parent, (s) => ({ ...s, sections: [...s.sections, section] })), section.key];
}

export function addItem(menu: MenuDraft, section: string): [MenuDraft, string] {
  const item = newItem(menu);
  return [updateSection(menu, section, (s) => ({ ...s, items: [...s.items, item] })), item.key];
}

export function moveItem(menu: MenuDraft, key: string, to: string): MenuDraft {
  const found = findItem(menu, key);
  if (!found || found.section.key === to) return menu;
  const taken = updateItem(menu, key, () => null);
  return updateSection(taken, to, (s) => ({ ...s, items: [...s.items, found.item] }));
}

export function renameItem(menu: MenuDraft, key: string, name: string): MenuDraft {
  const others = allItems(menu).filter((i) => i.key !== key).map((i) => i.id);
  return updateItem(menu, key, (i) => ({ ...i, name, id: renamedId(i, name, others, 'item') }));
}

export function renameSection(menu: MenuDraft, key: string, title: string): MenuDraft {
  const others = allSections(menu).filter((s) => s.key !== key).map((s) => s.id);
  return updateSection(menu, key, (s) => ({ ...s, title, id: renamedId(s, title, others, 'section') }));
}

export function renameGroup(item: ItemDraft, index: number, label: string): ItemDraft {
  const others = item.groups.filter((_, i) => i !== index).map((g) => g.slug);
  return { ...item, groups: item.groups.map((g, i) => (i === index ? { ...g, label, slug: renamedId({ id: g.slug, fresh: g.fresh }, label, others, 'group') } : g)) };
}

export function renameOption(group: GroupDraft, index: number, label: string): GroupDraft {
  const option = group.options[index];
  if (!option) return group;
  const others = group.options.filter((_, i) => i !== index).map((o) => o.slug);
  const slug = renamedId({ id: option.slug, fresh: option.fresh }, label, others, 'option');
  return {
    ...group,
    options: group.options.map((o, i) => (i === index ? { ...o, label, slug } : o)),
    defaults: group.defaults.map((d) => (d === option.slug ? slug : d)),
  };
}
