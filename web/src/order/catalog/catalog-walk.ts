// The cached menus as stored documents: every item of a brand, sections then their subsections,
// depth first. The walk reads the stored members only; it never rebuilds the document.
/** `text`, when given, is the menu's JSON text. */
export type StoredMenu = { brand: string; menu: unknown; text?: string };

export function member(value: unknown, key: string): unknown {
  return typeof value === 'object' && value !== null && key in value ? Reflect.get(value, key) : undefined;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Each item object of the menu, in order: a cached document holds its brands, each with its
 * sections ({brands: [{brand, sections}]}); a bare {sections} is read the same way.
 */
export function itemsOf(menu: unknown): Record<string, unknown>[] {
  const out: Record<string, unknown>[] = [];
  const walk = (sections: unknown) => {
    if (!Array.isArray(sections)) return;
    for (const section of sections) {
      const items = member(section, 'items');
      if (Array.isArray(items)) for (const item of items) if (isRecord(item)) out.push(item);
      walk(member(section, 'sections'));
    }
  };
  const brands = member(menu, 'brands');
  if (Array.isArray(brands)) for (const brand of brands) walk(member(brand, 'sections'));
  else walk(member(menu, 'sections'));
  return out;
}

/** Each modifier option object of an item. */
export function optionsOf(item: Record<string, unknown>): Record<string, unknown>[] {
  const groups = member(item, 'modifications');
  if (!Array.isArray(groups)) return [];
  return groups.flatMap((group) => {
    const options = member(group, 'options');
    return Array.isArray(options) ? options.filter(isRecord) : [];
  });
}

/** The item's English name, else its id. */
export function nameOf(item: Record<string, unknown>): string {
  const name = item.name;
  if (typeof name === 'string' && name !== '') return name;
  const english = member(name, 'en');
  if (typeof english === 'string' && english !== '') return english;
  return typeof item.id === 'string' ? item.id : '';
}

/** A deep copy of a stored JSON document, to change without touching what was read. */
export function copyOf<T>(value: T): T {
  return structuredClone(value);
}
