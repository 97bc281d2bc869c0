// Which receipt template an order prints with: the default one, or a named profile picked by the
// venue's rules (a delivery platform's orders on their own header, a brand's on its own logo).
import type { OrderView } from '../generated/records';

type Json = Record<string, unknown>;
export type MatchKey = 'platformVenueId' | 'platform' | 'brand' | 'channel';
export type ProfileRule = { match: Partial<Record<MatchKey, string>>; profileId: string };
/** The default template, the named profiles and the rules, as stored. */
export type TemplateSet = { receipt: Json; profiles: Json[]; assign: ProfileRule[] };
export type ChosenTemplate = { profileId: string; template: Json };

// A listing outweighs a platform, which outweighs a brand, which outweighs a channel, whatever the
// others a rule names: each weight is more than all the smaller ones together.
const WEIGHTS: Record<MatchKey, number> = { platformVenueId: 8, platform: 4, brand: 2, channel: 1 };
const KEYS: readonly MatchKey[] = ['platformVenueId', 'platform', 'brand', 'channel'];

const isJson = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);

/** The stored values read into a template set; anything not shaped as the settings write it is left out. */
export function templateSetOf(receipt: unknown, profiles: unknown, assign: unknown): TemplateSet {
  const rules = (Array.isArray(assign) ? assign : []).filter(isJson).flatMap((rule): ProfileRule[] => {
    if (typeof rule.profileId !== 'string' || !isJson(rule.match)) return [];
    const match: ProfileRule['match'] = {};
    for (const key of KEYS) if (typeof rule.match[key] === 'string' && rule.match[key] !== '') match[key] = rule.match[key];
    return [{ match, profileId: rule.profileId }];
  });
  return {
    receipt: isJson(receipt) ? receipt : {},
    profiles: (Array.isArray(profiles) ? profiles : []).filter(isJson).filter((p) => typeof p.id === 'string' && p.id !== 'default'),
    assign: rules,
  };
}

/**
 * The template for an order: the named profile when one is asked for and exists; else the best
 * matching rule's (a rule matches when every key it names equals the order's; ties go to the
 * earlier rule); else the default. A profile keeps the default's print-on-close switch.
 */
export function chooseProfile(set: TemplateSet, order: Pick<OrderView, MatchKey>, profileId?: string | null): ChosenTemplate {
  const named = (id: string) => set.profiles.find((p) => p.id === id);
  const asProfile = (profile: Json): ChosenTemplate => {
    const { printOnClose: _own, ...rest } = profile;
    return { profileId: String(profile.id), template: 'printOnClose' in set.receipt ? { ...rest, printOnClose: set.receipt.printOnClose } : rest };
  };
  const fallback: ChosenTemplate = { profileId: 'default', template: set.receipt };
  if (profileId) {
    const profile = profileId === 'default' ? undefined : named(profileId);
    return profile ? asProfile(profile) : fallback;
  }
  let best: { score: number; rule: ProfileRule } | null = null;
  for (const rule of set.assign) {
    const keys = KEYS.filter((key) => rule.match[key] !== undefined);
    if (!keys.every((key) => order[key] !== null && order[key] === rule.match[key])) continue;
    const score = keys.reduce((sum, key) => sum + WEIGHTS[key], 0);
    if (best === null || score > best.score) best = { score, rule };
  }
  const profile = best ? named(best.rule.profileId) : undefined;
  return profile ? asProfile(profile) : fallback;
}
