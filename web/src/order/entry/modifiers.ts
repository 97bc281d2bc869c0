// Option choices and the modifiers they send. A default of a choose-any group is "included": it
// is on the dish unless left out, so leaving it out sends a removal and keeping it sends nothing.
import type { OrderItemView } from '../../generated/records';
import { localised, type CatalogItem, type ModifierGroup } from '../catalog/catalog';

export type Modifier = { groupId: string; modifierId: string; name: string; priceDeltaMinor: number; kind: 'add' | 'remove' };
/** Per group slug, the chosen option slugs. */
export type Choice = Record<string, string[]>;

const exists = (group: ModifierGroup, slug: string) => group.options.some((o) => o.slug === slug);

/** Options on the dish unless left out. */
export function included(group: ModifierGroup): string[] {
  return group.type === 'choose-any' ? group.defaults.filter((slug) => exists(group, slug)) : [];
}

function defaultChoice(group: ModifierGroup): string[] {
  const defaults = group.defaults.filter((slug) => exists(group, slug));
  if (group.type === 'choose-any') return defaults;
  const first = defaults[0] ?? (group.required ? group.options[0]?.slug : undefined);
  return first ? [first] : [];
}

/** For a new line: each group's defaults that exist (one for choose-one), or a required choose-one group's first option. */
export function firstChoice(item: CatalogItem): Choice {
  return Object.fromEntries(item.modifications.map((g) => [g.slug, defaultChoice(g)]));
}

/** For an existing line: what it keeps of the included options plus what it added. */
export function lineChoice(item: CatalogItem, line: Pick<OrderItemView, 'modifiers'>): Choice {
  return Object.fromEntries(
    item.modifications.map((g) => {
      const mine = line.modifiers.filter((m) => m.groupId === g.slug);
      const removed = new Set(mine.filter((m) => m.kind === 'remove').map((m) => m.modifierId));
      const added = mine.filter((m) => m.kind !== 'remove').map((m) => m.modifierId);
      const chosen = [...included(g).filter((slug) => !removed.has(slug)), ...added.filter((slug) => exists(g, slug))];
      return [g.slug, g.type === 'choose-one' && chosen.length === 0 ? defaultChoice(g) : chosen];
    }),
  );
}

/** A tap on an option: choose-one picks it alone, choose-any toggles it. */
export function toggle(choice: Choice, group: ModifierGroup, slug: string): Choice {
  const now = choice[group.slug] ?? [];
  if (group.type === 'choose-one') return { ...choice, [group.slug]: [slug] };
  return { ...choice, [group.slug]: now.includes(slug) ? now.filter((s) => s !== slug) : [...now, slug] };
}

export function choiceModifiers(item: CatalogItem, choice: Choice, language: string): Modifier[] {
  return item.modifications.flatMap((g) => {
    const chosen = choice[g.slug] ?? [];
    const kept = included(g);
    return g.options.flatMap((o): Modifier[] => {
      const on = chosen.includes(o.slug);
      const base = { groupId: g.slug, modifierId: o.slug, name: localised(o.label, language), priceDeltaMinor: o.priceDeltaMinor };
      if (kept.includes(o.slug)) return on ? [] : [{ ...base, kind: 'remove' }];
      return on ? [{ ...base, kind: 'add' }] : [];
    });
  });
}

export const modifiersTotal = (unitPriceMinor: number, modifiers: Modifier[]) =>
  modifiers.reduce((sum, m) => sum + m.priceDeltaMinor, unitPriceMinor);

/** The modifier set as compared for merging and for "nothing changed": sorted group/option pairs. */
export function modifierSetKey(modifiers: readonly Pick<Modifier, 'groupId' | 'modifierId'>[]): string {
  return modifiers
    .map((m) => JSON.stringify([m.groupId, m.modifierId]))
    .sort()
    .join(',');
}
