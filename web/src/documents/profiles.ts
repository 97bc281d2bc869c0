// Which receipt template an order prints with: the default one, or a named profile picked by the
// venue's rules (a delivery platform's orders on their own header, a brand's on its own logo).
import type { DocumentProfileDoc, OrderView, ProfileRuleDoc, ReceiptDocument } from '../generated/records';

export type MatchKey = 'platformVenueId' | 'platform' | 'brand' | 'channel';
export type ProfileRule = ProfileRuleDoc;
/** A template that prints: the default one, or a profile with the default's print-on-close switch. */
export type ReceiptTemplate = ReceiptDocument & { id?: string; name?: string };
/** The default template, the named profiles and the rules, as the engine read them. */
export type TemplateSet = { receipt: ReceiptDocument; profiles: DocumentProfileDoc[]; assign: ProfileRuleDoc[] };
export type ChosenTemplate = { profileId: string; template: ReceiptTemplate };

// A listing outweighs a platform, which outweighs a brand, which outweighs a channel, whatever the
// others a rule names: each weight is more than all the smaller ones together.
const WEIGHTS: Record<MatchKey, number> = { platformVenueId: 8, platform: 4, brand: 2, channel: 1 };
const KEYS: readonly MatchKey[] = ['platformVenueId', 'platform', 'brand', 'channel'];

/** The engine's readings made a template set; a profile named "default" stands for the default template, not beside it. */
export function templateSetOf(receipt: ReceiptDocument | null | undefined, profiles: readonly DocumentProfileDoc[] | null | undefined, assign: readonly ProfileRuleDoc[] | null | undefined): TemplateSet {
  return { receipt: receipt ?? {}, profiles: (profiles ?? []).filter((p) => p.id !== 'default'), assign: [...(assign ?? [])] };
}

/**
 * The template for an order: the named profile when one is asked for and exists; else the best
 * matching rule's (a rule matches when every key it names equals the order's; ties go to the
 * earlier rule); else the default. A profile keeps the default's print-on-close switch.
 */
export function chooseProfile(set: TemplateSet, order: Pick<OrderView, MatchKey>, profileId?: string | null): ChosenTemplate {
  const named = (id: string) => set.profiles.find((p) => p.id === id);
  const asProfile = (profile: DocumentProfileDoc): ChosenTemplate => {
    const onClose = set.receipt.printOnClose;
    return { profileId: profile.id, template: onClose !== undefined && onClose !== null ? { ...profile, printOnClose: onClose } : profile };
  };
  const fallback: ChosenTemplate = { profileId: 'default', template: set.receipt };
  if (profileId) {
    const profile = profileId === 'default' ? undefined : named(profileId);
    return profile ? asProfile(profile) : fallback;
  }
  let best: { score: number; rule: ProfileRule } | null = null;
  for (const rule of set.assign) {
    const keys = KEYS.filter((key) => rule.match[key] != null);
    if (!keys.every((key) => order[key] !== null && order[key] === rule.match[key])) continue;
    const score = keys.reduce((sum, key) => sum + WEIGHTS[key], 0);
    if (best === null || score > best.score) best = { score, rule };
  }
  const profile = best ? named(best.rule.profileId) : undefined;
  return profile ? asProfile(profile) : fallback;
}
