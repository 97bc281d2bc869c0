// The rules of connecting this master to the order bridge, apart from any screen: which address
// may be used, what the setup screen shows, how a venue the key unlocked is assigned to brands,
// which map rows a save keeps, what is wrong with the connection and how the contracts compare.
import type { BrandDoc } from '../../generated/records';
import type { StreamState } from '../../intake/stream';
import { product } from '../../skin/product';

/** The hosted bridge every venue uses unless it runs its own. */
export const DEFAULT_BRIDGE_URL = 'https://bridge.corvanto.com';
export const DEFAULT_BRIDGE_NAME = product.bridgeName;
export const EXAMPLE_BRIDGE_URL = 'https://bridge.example.com';
/** The bridge contract this build speaks. */
export const TERMINAL_CONTRACT = '0.86.0';
/** The name this master enrols under. */
export const ENROL_DEVICE_NAME = 'corvanto-master';

export type VenueEntry = { bridgeVenueId: string; brands: string[]; fallbackBrand: string };

// Plain http is kept to the hosts the back end's web-request scope admits; "[::1]" is not one of
// them, so an address naming it would be saved and then fail on every call.
const PLAIN_HTTP_HOSTS: ReadonlySet<string> = new Set(['localhost', '127.0.0.1']);

export type AddressCheck = { ok: true; url: string } | { ok: false; reason: 'plain_http' | 'not_an_address' };

/** A typed bridge address checked and normalised: trimmed, without query, fragment or trailing slash. */
export function checkBridgeAddress(typed: string): AddressCheck {
  let url: URL;
  try {
    url = new URL(typed.trim());
  } catch {
    return { ok: false, reason: 'not_an_address' };
  }
  if (url.hostname === '' || (url.protocol !== 'https:' && url.protocol !== 'http:')) return { ok: false, reason: 'not_an_address' };
  if (url.protocol === 'http:' && !PLAIN_HTTP_HOSTS.has(url.hostname)) return { ok: false, reason: 'plain_http' };
  return { ok: true, url: `${url.protocol}//${url.host}${url.pathname}`.replace(/\/+$/, '') };
}

export type SetupFacts = { enabled: boolean; enrolled: boolean; baseUrl: string | null; venueMap: readonly VenueEntry[] };

/** Credentials held, a saved address and at least one mapped venue. */
export const isConfigured = (f: SetupFacts) => f.enrolled && !!f.baseUrl && f.venueMap.length > 0;

/** The setup screen stands in for the sub-tabs while intake is off, not configured, or venues wait to be assigned. */
export const showsSetup = (f: SetupFacts, assigning: boolean) => !f.enabled || !isConfigured(f) || assigning;

export type Headline = 'offer' | 'setup' | 'other';
export function headlineOf(f: SetupFacts, panelOpen: boolean): Headline {
  if (panelOpen) return 'other';
  if (isConfigured(f)) return 'other';
  return f.enabled ? 'setup' : 'offer';
}

/** With credentials and an address the venues are asked for again; otherwise the connect panel opens. */
export const mainAction = (f: SetupFacts): 'venues' | 'connect' => (f.enrolled && !!f.baseUrl ? 'venues' : 'connect');

export type VenueChoice = { skip: true } | { skip: false; brands: string[]; fallbackBrand: string | null };

export const choiceComplete = (c: VenueChoice | undefined): boolean =>
  c !== undefined && (c.skip || (c.brands.length > 0 && c.fallbackBrand !== null && c.brands.includes(c.fallbackBrand)));

/** Every unlocked venue decided, and at least one of them mapped. */
export function canStartReceiving(venues: readonly string[], choices: Readonly<Record<string, VenueChoice>>): boolean {
  return venues.length > 0 && venues.every((v) => choiceComplete(choices[v])) && venues.some((v) => choices[v]?.skip === false);
}

const folded = (s: string) => s.trim().toLocaleLowerCase();

/** The brand an unlocked venue is proposed to book to: the only brand, else the one named like the venue. */
export function proposedBrand(brands: readonly BrandDoc[], venueName: string | null): string | null {
  if (brands.length === 1) return brands[0]!.slug;
  if (!venueName || venueName.trim() === '') return null;
  const wanted = folded(venueName);
  return brands.find((b) => folded(b.slug) === wanted || (b.name !== null && folded(b.name) === wanted))?.slug ?? null;
}

/** The first choice of an unlocked venue: its mapped brands when already mapped, else the proposal. */
export function initialChoice(existing: readonly VenueEntry[], venueId: string, proposal: string | null): VenueChoice {
  const mapped = existing.find((e) => e.bridgeVenueId === venueId);
  if (mapped) return { skip: false, brands: [...mapped.brands], fallbackBrand: mapped.fallbackBrand };
  return proposal ? { skip: false, brands: [proposal], fallbackBrand: proposal } : { skip: false, brands: [], fallbackBrand: null };
}

/** The map after connecting: venues not unlocked now keep their rows; unlocked ones are mapped as chosen. */
export function connectedMap(existing: readonly VenueEntry[], venues: readonly string[], choices: Readonly<Record<string, VenueChoice>>): VenueEntry[] {
  const kept = existing.filter((e) => !venues.includes(e.bridgeVenueId));
  for (const venue of venues) {
    const c = choices[venue];
    if (c && !c.skip && choiceComplete(c)) kept.push({ bridgeVenueId: venue, brands: [...c.brands], fallbackBrand: c.fallbackBrand! });
  }
  return kept;
}

/** Whether the venues at the site include one the map lacks: only then does a refresh ask for an assignment. */
export const unmappedAmong = (site: readonly { venueId: string }[], map: readonly VenueEntry[]): boolean =>
  site.some((v) => !map.some((e) => e.bridgeVenueId === v.venueId));

export type MapRow = { bridgeVenueId: string; brands: readonly string[]; fallbackBrand: string };
const rowComplete = (r: MapRow) => r.bridgeVenueId.trim() !== '' && r.brands.length > 0 && r.fallbackBrand.trim() !== '';

/** The rows a save writes and the venue ids of those it drops. */
export function splitMapRows(rows: readonly MapRow[]): { kept: MapRow[]; dropped: string[] } {
  return { kept: rows.filter(rowComplete), dropped: rows.filter((r) => !rowComplete(r)).map((r) => r.bridgeVenueId || '—') };
}

/**
 * A save is refused while intake is on, connected and configured but no map row is complete,
 * unless every mapped venue has moved to another terminal.
 */
export function refusesSave(f: SetupFacts, rows: readonly MapRow[], movedAway: (venueId: string) => boolean): boolean {
  if (!f.enabled || !isConfigured(f)) return false;
  if (rows.some(rowComplete)) return false;
  return !(rows.length > 0 && rows.every((r) => movedAway(r.bridgeVenueId)));
}

// ---- health ----------------------------------------------------------------------------------

export type HealthKind = 'unconfigured' | 'not_enrolled' | 'credential_rejected' | 'listing_moved' | 'bridge_down' | 'stream_down';
export type HealthIssue = { kind: HealthKind; severity: 'warning' | 'error'; venues?: string[] };
export type HealthFacts = SetupFacts & {
  credentialRejected: boolean;
  /** Each mapped venue with its label and stream state (none while the service has not opened it). */
  streams: readonly { venueId: string; label: string; state: StreamState | null }[];
};

/** The issues worst first; none while intake is off. */
export function healthIssues(f: HealthFacts): HealthIssue[] {
  if (!f.enabled) return [];
  if (!f.baseUrl || f.venueMap.length === 0) return [{ kind: 'unconfigured', severity: 'warning' }];
  if (!f.enrolled) return [{ kind: 'not_enrolled', severity: 'error' }];
  if (f.credentialRejected) return [{ kind: 'credential_rejected', severity: 'error' }];
  const issues: HealthIssue[] = [];
  const moved = f.streams.filter((s) => s.state === 'out_of_scope');
  if (moved.length > 0) issues.push({ kind: 'listing_moved', severity: 'error', venues: moved.map((s) => s.label) });
  const others = f.streams.filter((s) => s.state !== 'out_of_scope');
  const down = others.filter((s) => s.state !== 'live');
  if (others.length > 0 && others.every((s) => s.state === 'reconnecting' || s.state === 'closed')) {
    issues.push({ kind: 'bridge_down', severity: 'error' });
  } else if (f.streams.length === 0 || down.length > 0) {
    issues.push({ kind: 'stream_down', severity: 'warning', venues: down.map((s) => s.label) });
  }
  return issues;
}

export const worstSeverity = (issues: readonly HealthIssue[]): 'ok' | 'warning' | 'error' =>
  issues.some((i) => i.severity === 'error') ? 'error' : issues.length > 0 ? 'warning' : 'ok';

// ---- contract --------------------------------------------------------------------------------

const majorMinor = (version: string): [number, number] | null => {
  const m = /^\s*v?(\d+)\.(\d+)(?:\.\d+)?(?:[-+].*)?\s*$/.exec(version);
  return m ? [Number(m[1]), Number(m[2])] : null;
};

/** How the bridge's contract compares with this terminal's, by major and minor number. */
export function contractVerdict(bridge: string | null | undefined, terminal = TERMINAL_CONTRACT): 'match' | 'bridge_newer' | 'bridge_older' | null {
  const ours = majorMinor(terminal);
  const theirs = bridge ? majorMinor(bridge) : null;
  if (!ours || !theirs) return null;
  const order = theirs[0] - ours[0] || theirs[1] - ours[1];
  return order === 0 ? 'match' : order > 0 ? 'bridge_newer' : 'bridge_older';
}

/** The organisation and site the token probe names, where the bridge gives them; an empty name is none. */
export function probedNames(session: { org?: { displayName: string } | null; locationId?: string | null } | null | undefined): { org: string | null; location: string | null } {
  return { org: session?.org?.displayName.trim() || null, location: session?.locationId?.trim() || null };
}
