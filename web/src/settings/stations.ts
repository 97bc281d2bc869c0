// The stations tab's working copy: what it reads from the stored keys, what blocks its save, where
// an item is routed, and the entries a save writes.
import type { RoutingRule as StoredRule, SettingsRead, Station as StoredStation, StationInput } from '../generated/records';
import { isObject } from '../platform/guards';
import { jsonOrNull, settingEntry } from '../platform/settings';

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

export const STATION_KEYS = [
  'stations.ageThresholds', 'kds.ageThresholds',
  'stations.bumpGraceSeconds', 'kds.bumpGraceSeconds', 'stations.intakeDecisionPoint', 'stations.acceptIntake',
  'kds.acceptIntake', 'stations.itemTiming',
] as const;
export type StationKey = (typeof STATION_KEYS)[number];
export type Stored = Partial<Record<StationKey, string | null>>;
/** The station list and its routing, as the engine reads them. */
export type StationDocs = Pick<SettingsRead, 'stations' | 'routing'>;

const newer = (stored: Stored, key: StationKey, older: StationKey) => stored[key] ?? stored[older] ?? null;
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

export function stationPrintersOf(value: unknown): StationPrinters {
  const out: StationPrinters = { kitchen: [], labels: [] };
  if (!Array.isArray(value)) return out;
  for (const p of value) {
    if (!isObject(p) || typeof p.id !== 'string' || p.transport === 'document') continue;
    const entry = { id: p.id, name: typeof p.name === 'string' && p.name.trim() ? p.name.trim() : p.id };
    if (isObject(p.label)) out.labels.push(entry);
    else if (Array.isArray(p.roles) && p.roles.includes('kitchen')) out.kitchen.push(entry);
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

/** The working copy from the stored texts and the engine's documents; unreadable JSON keeps the defaults. */
export function readStations(stored: Stored, docs: StationDocs = {}): StationsCopy {
  const thresholds = jsonOrNull(newer(stored, 'stations.ageThresholds', 'kds.ageThresholds'));
  const minutes = (name: string, fallback: string) => {
    const n = isObject(thresholds) ? thresholds[name] : undefined;
    return typeof n === 'number' && n !== 0 ? String(n) : fallback;
  };
  const grace = newer(stored, 'stations.bumpGraceSeconds', 'kds.bumpGraceSeconds');
  const point = stored['stations.intakeDecisionPoint'] ?? null;
  const decision =
    point === 'expo' || (point !== null && point.startsWith('station:'))
      ? point
      : point === null && newer(stored, 'stations.acceptIntake', 'kds.acceptIntake') === 'true'
        ? 'expo'
        : 'front';
  return {
    stations: (docs.stations ?? []).map(stationOf),
    rules: (docs.routing ?? []).flatMap(ruleOf),
    amber: minutes('amberMin', '8'),
    red: minutes('redMin', '15'),
    grace: grace !== null && grace.trim() !== '' ? grace.trim() : '10',
    decision,
    itemTiming: stored['stations.itemTiming'] === 'true',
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
  if (amber === null || red === null || amber <= 0 || red <= 0) problems.push('Station screens: the thresholds must be positive whole minutes');
  else if (red <= amber) problems.push('Station screens: the red threshold must be later than the amber one');
  const grace = whole(copy.grace);
  if (grace === null || grace < 1 || grace > 120) problems.push('Station screens: bump undo must be between 1 and 120 seconds');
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

/** The entries one save writes, all in one configuration call. */
export function stationEntries(copy: StationsCopy): [string, string][] {
  return [
    settingEntry('stations', copy.stations.map(stationDocument)),
    ['routing', JSON.stringify(copy.rules.map((r) => ({ match: { [r.kind]: r.value }, stationId: r.stationId })))],
    ['stations.ageThresholds', JSON.stringify({ amberMin: Number(copy.amber.trim()), redMin: Number(copy.red.trim()) })],
    ['stations.bumpGraceSeconds', String(Number(copy.grace.trim()))],
    ['stations.acceptIntake', copy.decision === 'front' ? 'false' : 'true'],
    ['stations.intakeDecisionPoint', copy.decision],
    ['stations.itemTiming', copy.itemTiming ? 'true' : 'false'],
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
