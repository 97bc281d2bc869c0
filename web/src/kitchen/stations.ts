// The stations tab's working copy: what it reads from the stored keys, what blocks its save, where
// an item is routed, and the entries a save writes.
import type { Printer, RoutingRule as StoredRule, RoutingRuleInput, SettingsRead, Station as StoredStation, StationInput } from '../generated/records';
import type { SettingEntry } from '../platform/settings';
import { translate } from '../i18n/i18n';

export type Output = 'screen' | 'printer' | 'both';
export type ItemLabels = { printerId?: string; auto?: boolean };
export type Station = { id: string; name?: string; description?: string; output: Output; printerId?: string; itemLabels?: ItemLabels };
export type MatchKind = 'catalogItemId' | 'sectionId' | 'brand';
export type RoutingRule = { kind: MatchKind; value: string; stationId: string };
export type Decision = string; // "front", "expo" or "station:" + an id
export type StationsCopy = {
  stations: Station[];
  rules: RoutingRule[];
  amber: string;
  red: string;
  grace: string;
  decision: Decision;
  itemTiming: boolean;
};

/** The keys the tab reads, each as the engine reads it (the older "kds." keys where the newer are not stored). */
export const STATION_KEYS = [
  'stations', 'routing', 'stations.ageThresholds', 'kds.ageThresholds', 'stations.bumpGraceSeconds', 'stations.intakeDecisionPoint', 'stations.itemTiming',
] as const;
export type StationDocs = Pick<SettingsRead, (typeof STATION_KEYS)[number]>;

const OUTPUTS: readonly Output[] = ['screen', 'printer', 'both'];
const MATCHES: readonly MatchKind[] = ['catalogItemId', 'sectionId', 'brand'];

function stationOf(stored: StoredStation): Station {
  const printerId = stored.printerId || undefined;
  const output = OUTPUTS.find((o) => o === stored.output) ?? (printerId ? 'both' : 'screen');
  const labels = stored.itemLabels;
  return {
    id: stored.id,
    ...(stored.name != null ? { name: stored.name } : {}),
    ...(stored.description != null ? { description: stored.description } : {}),
    output,
    ...(printerId ? { printerId } : {}),
    ...(labels?.printerId ? { itemLabels: { printerId: labels.printerId, ...(labels.auto ? { auto: true } : {}) } } : {}),
  };
}

/** The printers a station may use: the kitchen printers for its tickets, the label printers for its items' labels. */
export type StationPrinters = { kitchen: { id: string; name: string }[]; labels: { id: string; name: string }[] };

export function stationPrintersOf(printers: readonly Printer[] | null | undefined): StationPrinters {
  const out: StationPrinters = { kitchen: [], labels: [] };
  for (const p of printers ?? []) {
    if (p.transport === 'document') continue;
    const entry = { id: p.id, name: p.name?.trim() || p.id };
    if (p.label) out.labels.push(entry);
    else if (p.roles?.includes('kitchen')) out.kitchen.push(entry);
  }
  return out;
}

/** A station that prints, on no printer of the list while a kitchen printer exists, prints nowhere. */
export const printsNowhere = (station: Station, printers: StationPrinters) =>
  station.output !== 'screen' && printers.kitchen.length > 0 && !printers.kitchen.some((p) => p.id === station.printerId);

function ruleOf(stored: StoredRule): RoutingRule[] {
  const kind = MATCHES.find((k) => stored.match[k] != null);
  return kind ? [{ kind, value: stored.match[kind] ?? '', stationId: stored.stationId }] : [];
}

/** The working copy from the engine's readings, each unusable value already its default. */
export function readStations(docs: StationDocs = {}): StationsCopy {
  const thresholds = docs['stations.ageThresholds'] ?? docs['kds.ageThresholds'];
  const point = docs['stations.intakeDecisionPoint'] ?? 'front';
  return {
    stations: (docs.stations ?? []).map(stationOf),
    rules: (docs.routing ?? []).flatMap(ruleOf),
    amber: String(thresholds?.amberMin ?? 8),
    red: String(thresholds?.redMin ?? 15),
    grace: String(docs['stations.bumpGraceSeconds'] ?? 10),
    decision: point === 'expo' || point.startsWith('station:') ? point : 'front',
    itemTiming: docs['stations.itemTiming'] === true,
  };
}

const whole = (text: string) => (/^\d+$/.test(text.trim()) ? Number(text.trim()) : null);

/** What blocks saving, in the order the save bar lists them. */
export function stationProblems(copy: StationsCopy): string[] {
  const problems: string[] = [];
  const ids = copy.stations.map((s) => s.id.trim());
  if (ids.some((id) => id === '')) problems.push('every station needs an id');
  if (new Set(ids).size !== ids.length) problems.push('station ids must be unique');
  if (copy.rules.some((r) => r.value === '' || r.stationId === '')) problems.push('every routing rule needs a match and a station');
  else if (copy.rules.some((r) => !ids.includes(r.stationId))) problems.push('a routing rule points at a station that does not exist');
  const amber = whole(copy.amber);
  const red = whole(copy.red);
  if (amber === null || red === null || amber <= 0 || red <= 0) problems.push(translate('corvanto.stations_rules.thresholds'));
  else if (red <= amber) problems.push(translate('corvanto.stations_rules.red_after_amber'));
  const grace = whole(copy.grace);
  if (grace === null || grace < 1 || grace > 120) problems.push(translate('corvanto.stations_rules.bump_undo'));
  if (copy.decision.startsWith('station:')) {
    const named = copy.stations.find((s) => s.id.trim() === copy.decision.slice('station:'.length));
    if (!named || named.output === 'printer') problems.push('choose an existing station with screen output for online-order decisions');
  }
  return problems;
}

export type RoutedItem = { id: string; sectionId: string; brand: string; packaging?: boolean };
export type Source = 'default' | 'brand' | 'category' | 'item' | 'packaging';

/** The station an item is sent to and why: the most specific rule, the later of equal ones. */
export function resolveStation(item: RoutedItem, copy: Pick<StationsCopy, 'stations' | 'rules'>): { stationId: string | null; source: Source } {
  if (item.packaging) return { stationId: null, source: 'packaging' };
  let best: { stationId: string; source: Source; score: number } = { stationId: copy.stations[0]?.id ?? 'kitchen', source: 'default', score: 0 };
  for (const rule of copy.rules) {
    const score =
      rule.kind === 'catalogItemId' && rule.value === item.id ? 3
        : rule.kind === 'sectionId' && rule.value === item.sectionId ? 2
          : rule.kind === 'brand' && rule.value === item.brand ? 1
            : 0;
    if (score > 0 && score >= best.score) best = { stationId: rule.stationId, source: (['default', 'brand', 'category', 'item'] as const)[score]!, score };
  }
  return { stationId: best.stationId, source: best.source };
}

export function stationDocument(station: Station): StationInput {
  const name = station.name?.trim();
  const description = station.description?.trim();
  return {
    id: station.id.trim(),
    ...(name ? { name } : {}),
    ...(description ? { description } : {}),
    output: station.output,
    ...(station.printerId ? { printerId: station.printerId } : {}),
    ...(station.itemLabels?.printerId ? { itemLabels: { printerId: station.itemLabels.printerId, ...(station.itemLabels.auto ? { auto: true } : {}) } } : {}),
  };
}

function ruleDocument(rule: RoutingRule): RoutingRuleInput {
  const match = rule.kind === 'catalogItemId' ? { catalogItemId: rule.value } : rule.kind === 'sectionId' ? { sectionId: rule.value } : { brand: rule.value };
  return { match, stationId: rule.stationId };
}

/** The entries one save writes, all in one configuration call. */
export function stationEntries(copy: StationsCopy): SettingEntry[] {
  return [
    ['stations', copy.stations.map(stationDocument)],
    ['routing', copy.rules.map(ruleDocument)],
    ['stations.ageThresholds', { amberMin: Number(copy.amber.trim()), redMin: Number(copy.red.trim()) }],
    ['stations.bumpGraceSeconds', Number(copy.grace.trim())],
    ['stations.acceptIntake', copy.decision !== 'front'],
    ['stations.intakeDecisionPoint', copy.decision],
    ['stations.itemTiming', copy.itemTiming],
  ];
}

/** "Add station": the id "station-" and the new number of stations, shown on a screen. */
export const matchKindOf = (text: string): MatchKind => MATCHES.find((k) => k === text) ?? 'sectionId';

export const newStation = (stations: readonly Station[]): Station => ({ id: `station-${stations.length + 1}`, output: 'screen' });

/** The rules with these items' own rules taken away and, unless `stationId` is "" (inherit), one
 *  item rule per item for that station. */
export function assignItems(rules: readonly RoutingRule[], itemIds: readonly string[], stationId: string): RoutingRule[] {
  const ids = new Set(itemIds);
  const others = rules.filter((r) => !(r.kind === 'catalogItemId' && ids.has(r.value)));
  return stationId === '' ? others : [...others, ...[...ids].map((value) => ({ kind: 'catalogItemId' as const, value, stationId }))];
}

/** The preview's amber and red minutes: the typed whole numbers, else 8 and 15. */
export function previewMinutes(copy: Pick<StationsCopy, 'amber' | 'red'>): { amber: number; red: number } {
  const read = (text: string, otherwise: number) => (/^\s*\d+\s*$/.test(text) ? Number(text) : otherwise);
  return { amber: read(copy.amber, 8), red: read(copy.red, 15) };
}
