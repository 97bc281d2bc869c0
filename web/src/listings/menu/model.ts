// What the Menu page reads, the review it builds and the publication it sends, without the page:
// the page hands in its reads and shows what these answer.
import { isObject } from '../../platform/guards';
import type { BridgeClient } from '../../intake/client';
import { readPlatformMenu } from '../../intake/platform-menu';
import { compareWithPlatform, readMenuItem, type Review } from './compare';
import {
  asListed, baseLanguage, blockedItems, toPlatformItems, withStock, type BlockReason, type Capabilities, type ConvertInputs, type ListingRules,
  type Listed, type MenuSource, type PlatformItem, type PriceList, type TaxRate, type TaxSettings,
} from './convert';
import { readLabelTags, type LabelSlug } from './labels';
import { livesOnTerminal, preparePhoto, undersized, type PhotoTools, type Prepared } from './photos';
import type { WholeMenu } from './read-menu';
import { driftSince, publishedRecord, type Drift, type LastPublished } from './record';
import { translate } from '../../i18n/i18n';

export type Owner = { publisher: { kind: string; deviceId?: string; deviceName?: string; backendName?: string }; since: string };
export type OwnerState =
  | { state: 'unclaimed' | 'mine' }
  | { state: 'other'; source: 'device' | 'backend' | 'pos' | 'session' | 'unknown'; name: string | null; automatic: boolean; since: string };

/** What the page knows of the listing from its record. */
export type ListingFacts = {
  bridgeVenueId: string;
  platform: string;
  brand: string;
  venueType: 'store' | 'restaurant';
  currency: string | null;
  labelTags: Partial<Record<LabelSlug, string>> | null;
  caps: Capabilities;
  supportsMenuAuthoring: boolean;
  owner: Owner | null;
};

export function listingFacts(bridgeVenueId: string, brand: string, listing: Record<string, unknown>): ListingFacts {
  const caps = isObject(listing.catalogCapabilities) ? listing.catalogCapabilities : {};
  const flag = (k: string) => (typeof caps[k] === 'boolean' ? caps[k] : undefined);
  return {
    bridgeVenueId,
    platform: String(listing.platform ?? ''),
    brand,
    venueType: listing.venueType === 'store' ? 'store' : 'restaurant',
    currency: typeof listing.currency === 'string' ? listing.currency : null,
    labelTags: readLabelTags(caps),
    caps: { supportsOptionGroups: flag('supportsOptionGroups'), supportsSellingHours: flag('supportsSellingHours'), supportsFees: flag('supportsFees') },
    supportsMenuAuthoring: caps.supportsMenuAuthoring === true,
    owner: readOwner(listing.catalogOwner),
  };
}

export function readOwner(value: unknown): Owner | null {
  if (!isObject(value) || !isObject(value.publisher) || typeof value.publisher.kind !== 'string' || typeof value.since !== 'string') return null;
  const p = value.publisher;
  const text = (k: string) => (typeof p[k] === 'string' && p[k] !== '' ? { [k]: p[k] } : {});
  return { publisher: { kind: String(p.kind), ...text('deviceId'), ...text('deviceName'), ...text('backendName') }, since: value.since };
}

type OtherOwner = Extract<OwnerState, { state: 'other' }>;
const WHO: Record<OtherOwner['source'], readonly [named: string | null, unnamed: string]> = {
  device: ['owner_terminal_named', 'owner_terminal'],
  backend: ['owner_backend_named', 'owner_backend'],
  pos: [null, 'owner_pos'],
  session: [null, 'owner_session'],
  unknown: [null, 'owner_other'],
};

/** The ownership box's wording, as keys under the menu page's texts: who publishes, what taking over costs, and for
 *  another terminal the note that a reinstalled one counts as new (it may well be this one). */
export function ownerWording(owner: OtherOwner): { who: string; cost: string; reinstalled: boolean } {
  const [named, unnamed] = WHO[owner.source];
  return {
    who: named !== null && owner.name ? named : unnamed,
    cost: owner.automatic ? 'owner_cost_automatic' : 'owner_cost',
    reinstalled: owner.source === 'device',
  };
}

/** The owner the page goes by: the answer of a take-over made on this visit, unless the listing's own record is newer. */
export function currentOwner(listed: Owner | null, takenOver: Owner | null): Owner | null {
  if (!takenOver) return listed;
  if (!listed) return takenOver;
  return Date.parse(listed.since) > Date.parse(takenOver.since) ? listed : takenOver;
}

export function ownerState(owner: Owner | null, myDeviceId: string | null): OwnerState {
  if (!owner) return { state: 'unclaimed' };
  const p = owner.publisher;
  if (p.kind === 'device' && myDeviceId !== null && p.deviceId === myDeviceId) return { state: 'mine' };
  switch (p.kind) {
    case 'device': return { state: 'other', source: 'device', name: p.deviceName ?? null, automatic: false, since: owner.since };
    case 'backend': return { state: 'other', source: 'backend', name: p.backendName ?? null, automatic: true, since: owner.since };
    case 'pos': return { state: 'other', source: 'pos', name: null, automatic: true, since: owner.since };
    case 'session': return { state: 'other', source: 'session', name: null, automatic: true, since: owner.since };
    default: return { state: 'other', source: 'unknown', name: null, automatic: false, since: owner.since };
  }
}

/** The platform settings the preview needs, read leniently. */
export function listingRules(settings: unknown): ListingRules & { menuMode: 'manual' | 'synced'; languages: string[] | null } {
  const s = isObject(settings) ? settings : {};
  const textMap = (v: unknown) => (isObject(v) ? Object.fromEntries(Object.entries(v).filter((e): e is [string, string] => typeof e[1] === 'string')) : undefined);
  const numberMap = (v: unknown) => (isObject(v) ? Object.fromEntries(Object.entries(v).filter((e): e is [string, number] => typeof e[1] === 'number')) : undefined);
  const strings = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : null);
  return {
    menuMode: s.menuMode === 'synced' ? 'synced' : 'manual',
    languages: strings(s.languages),
    ...(typeof s.markupPercent === 'number' ? { markupPercent: s.markupPercent } : {}),
    ...(numberMap(s.itemOverrides) ? { itemOverrides: numberMap(s.itemOverrides) } : {}),
    ...(textMap(s.nameOverrides) ? { nameOverrides: textMap(s.nameOverrides) } : {}),
    excludedSkus: strings(s.excludedSkus) ?? [],
  };
}

/** Whether the listing takes a language: all do while it names none. */
export const takesLanguage = (listingLanguages: readonly string[] | null, language: string) =>
  listingLanguages === null || listingLanguages.some((l) => baseLanguage(l) === baseLanguage(language));

/** The venue's rates as the conversion takes them: one standard rate at the headline rate when none are set. */
export function taxSettingsOf(read: { 'tax.rates'?: readonly TaxRate[] | null; 'tax.defaultRateId'?: string | null; 'venue.vatRateBp'?: number | null }): TaxSettings {
  const given = read['tax.rates'] ?? [];
  const rates = given.length > 0 ? [...given] : [{ id: 'standard', name: translate('corvanto.customers.form.vat_standard'), bp: read['venue.vatRateBp'] ?? 0, toGoBp: null }];
  return { rates, defaultRateId: read['tax.defaultRateId'] ?? rates[0]?.id ?? null };
}

export function boundList(lists: readonly PriceList[], bindings: unknown, key: string): { list: PriceList | null; boundId: string | null } {
  const id = isObject(bindings) && typeof bindings[key] === 'string' ? bindings[key] : null;
  return { list: (id && lists.find((l) => l.id === id)) || null, boundId: id };
}

export type PhotoPlan = { prepared: Map<string, Prepared | null>; undersized: { sku: string; name: string; width: number; height: number; kb: number }[]; stuck: { sku: string; name: string }[] };

/** Each photo that lives on this terminal, made ready once: what cannot leave, and (where the platform has a photo guide) what is undersized. */
export async function planPhotos(items: readonly PlatformItem[], platform: string, tools: PhotoTools): Promise<PhotoPlan> {
  const plan: PhotoPlan = { prepared: new Map(), undersized: [], stuck: [] };
  const guide = platform === 'bolt';
  for (const item of items) {
    if (!item.imageUrl || !livesOnTerminal(item.imageUrl)) continue;
    let prepared = plan.prepared.has(item.imageUrl) ? plan.prepared.get(item.imageUrl) ?? null : await preparePhoto(item.imageUrl, tools);
    if (prepared && guide && prepared.width === null) prepared = null;
    plan.prepared.set(item.imageUrl, prepared);
    if (!prepared) plan.stuck.push({ sku: item.sku, name: item.name });
    else if (guide && undersized(prepared)) {
      plan.undersized.push({ sku: item.sku, name: item.name, width: prepared.width ?? 0, height: prepared.height ?? 0, kb: Math.floor(prepared.bytes.length / 1000) });
    }
  }
  return plan;
}

export type LanguageDrop = { language: string; count: number };
export type ReviewState = {
  items: PlatformItem[];
  listed: Listed[];
  toPublish: PlatformItem[];
  blocked: { sku: string; name: string; reasons: BlockReason[] }[];
  review: Review;
  drift: Drift | null;
  photos: PhotoPlan;
  languages: LanguageDrop[];
  counted: number;
  flags: number;
  inventoryOn: boolean;
  theirCurrency: string | null;
  ourCurrency: string;
};

export type ReviewInputs = {
  facts: ListingFacts;
  sources: MenuSource[];
  convert: ConvertInputs;
  settings: unknown;
  venueLanguages: readonly string[];
  record: LastPublished | null;
  tools: PhotoTools;
};

/** Everything the review dialog shows, from the platform's menu and the brand's stock read together. */
export async function buildReview(inputs: ReviewInputs, menu: WholeMenu, stock: { id: string; onHandMilli: number | null; reservedMilli: number }[], inventoryOn: boolean): Promise<ReviewState> {
  const { facts, convert } = inputs;
  const stocked = inventoryOn ? withStock(inputs.sources, facts.brand, stock) : inputs.sources;
  const items = toPlatformItems(stocked, convert);
  const rules = listingRules(inputs.settings);
  const blockedCodes = blockedItems(items, inputs.sources, facts.caps);
  const toPublish = items.filter((i) => !blockedCodes.has(i.sku));
  const listed = asListed(toPublish, rules);
  // The drift compares what was published with the catalog as it stands, before any stock read.
  const drift = inputs.record ? driftSince(toPlatformItems(inputs.sources, convert), inputs.record) : null;
  const review = compareWithPlatform(listed, menu.items, facts.labelTags, inputs.record, drift);
  const names = new Map(items.map((i) => [i.sku, i.name]));
  const languages = inputs.venueLanguages.filter((l) => !takesLanguage(rules.languages, l)).map((language) => ({
    language,
    count: toPublish.filter((i) => [i.nameLocalized, i.descriptionLocalized].some((m) => m && Object.keys(m).some((k) => baseLanguage(k) === baseLanguage(language)))).length,
  }));
  const counted = listed.filter((i) => i.stockQuantity !== undefined).length;
  const currencies = new Set(menu.items.flatMap((i) => (i.currency ? [i.currency] : [])));
  return {
    items, listed, toPublish, review, drift, languages, counted, flags: listed.length - counted, inventoryOn,
    blocked: [...blockedCodes].map(([sku, reasons]) => ({ sku, name: names.get(sku) ?? sku, reasons })),
    photos: await planPhotos(toPublish, facts.platform, inputs.tools),
    theirCurrency: facts.currency ?? (currencies.size === 1 ? [...currencies][0]! : null),
    ourCurrency: convert.priceList?.currency || convert.venueCurrency,
  };
}

export type PublishAnswer = { pushed: boolean; jobRef: string | null };
export type Sent = { answer: PublishAnswer; leftBehind: string[]; firstUploadError: string | null; uploaded: Map<string, string>; record: LastPublished };

/** Hands the photos over and sends the publication; the record is what to store once the bridge took it. */
export async function sendPublication(client: Pick<BridgeClient, 'uploadPhoto' | 'publishMenu'>, platform: string, review: ReviewState, now: () => string): Promise<Sent> {
  const leftBehind: string[] = [];
  const uploaded = new Map<string, string>();
  let firstUploadError: string | null = null;
  const posItems: PlatformItem[] = [];
  for (const item of review.toPublish) {
    if (!item.imageUrl || !livesOnTerminal(item.imageUrl)) {
      posItems.push(item);
      continue;
    }
    const { imageUrl, ...rest } = item;
    const prepared = review.photos.prepared.get(imageUrl) ?? null;
    let url = uploaded.get(imageUrl) ?? null;
    if (!url && prepared) {
      try {
        url = (await client.uploadPhoto(new Blob([prepared.bytes], { type: prepared.type }), prepared.type)).url;
        uploaded.set(imageUrl, url);
      } catch (failure) {
        firstUploadError ??= failure instanceof Error ? failure.message : String(failure);
      }
    }
    if (url) posItems.push({ ...rest, imageUrl: url });
    else {
      leftBehind.push(item.name);
      posItems.push(rest);
    }
  }
  const record = publishedRecord(review.toPublish, review.blocked.map((b) => b.sku), now());
  const raw = await client.publishMenu(platform, posItems, { platformOnly: 'zero' });
  const answer = { pushed: isObject(raw) && raw.pushed === true, jobRef: isObject(raw) && typeof raw.jobRef === 'string' && raw.jobRef !== '' ? raw.jobRef : null };
  return { answer, leftBehind, firstUploadError, uploaded, record };
}

/** The listing's whole menu through a client. */
export const wholeMenuOf = (client: Pick<BridgeClient, 'getPlatformMenu'>, platform: string, progress?: (page: number, pages: number) => void): Promise<WholeMenu> =>
  readPlatformMenu(client, platform, readMenuItem, progress);
