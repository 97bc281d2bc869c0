// The camera screens' pure rules: how often a wall of stills refreshes, how a rotating wall is cut
// into pages, how tiles fill a box, and how live video reaches this device. Settings arrive here
// already read by the engine; nothing in this file parses stored text.

/** A wall asks for about six stills a second in all, and never more than one a camera a second. */
export function stillRefreshMs(cameras: number): number {
  return Math.max(1000, Math.ceil((Math.max(0, cameras) / 6) * 1000));
}

/** One page with everything unless rotation is on and the cameras overflow a positive page size. */
export function wallPages<T>(cameras: readonly T[], rotate: boolean, pageSize: number): T[][] {
  if (!rotate || !(pageSize > 0) || cameras.length <= pageSize) return [cameras.slice()];
  const pages: T[][] = [];
  for (let at = 0; at < cameras.length; at += pageSize) pages.push(cameras.slice(at, at + pageSize));
  return pages;
}

/** A page is held at least five seconds. */
export function pageHoldMs(rotateSeconds: number): number {
  return Math.max(5, rotateSeconds) * 1000;
}

export const TILE_GAP = 12;
export const WIDE = 16 / 9;

export type GridLayout = { columns: number; rows: number; tileWidth: number; tileHeight: number };

/**
 * The column count whose tiles are largest in a box of `width` × `height` with 12-pixel gaps; a
 * count within 0.01 % of the best area wins when it needs fewer rows.
 */
export function gridLayout(tiles: number, width: number, height: number, aspect: number = WIDE): GridLayout {
  const none: GridLayout = { columns: 1, rows: 1, tileWidth: 0, tileHeight: 0 };
  if (!(tiles > 0) || !(width > 0) || !(height > 0)) return none;
  const a = Number.isFinite(aspect) && aspect > 0 ? aspect : WIDE;
  let best: (GridLayout & { area: number }) | null = null;
  for (let columns = 1; columns <= tiles; columns++) {
    const rows = Math.ceil(tiles / columns);
    const cellWidth = (width - TILE_GAP * (columns - 1)) / columns;
    const cellHeight = (height - TILE_GAP * (rows - 1)) / rows;
    if (!(cellWidth > 0) || !(cellHeight > 0)) continue;
    const tileWidth = Math.min(cellWidth, cellHeight * a);
    const tileHeight = tileWidth / a;
    const area = tileWidth * tileHeight;
    const better =
      best === null ||
      area > best.area * 1.0001 ||
      (area >= best.area * 0.9999 && area <= best.area * 1.0001 && rows < best.rows);
    if (better) best = { columns, rows, tileWidth, tileHeight, area };
  }
  if (!best) return none;
  const { columns, rows, tileWidth, tileHeight } = best;
  return { columns, rows, tileWidth, tileHeight };
}

/** The first reported aspect of the largest group (by value to two decimals); 16:9 when none. */
export function gridAspect(reported: readonly number[]): number {
  const groups = new Map<string, { first: number; count: number }>();
  for (const value of reported) {
    if (!Number.isFinite(value) || value <= 0) continue;
    const key = value.toFixed(2);
    const group = groups.get(key);
    if (group) group.count++;
    else groups.set(key, { first: value, count: 1 });
  }
  let chosen: { first: number; count: number } | null = null;
  for (const group of groups.values()) if (!chosen || group.count > chosen.count) chosen = group;
  return chosen ? chosen.first : WIDE;
}

/** The resolution chip of a picture `width` pixels wide. */
export function resolutionChip(width: number, height: number): string {
  if (width >= 3840) return '4K';
  if (width >= 2560) return '2K';
  if (width >= 1920) return '1080p';
  if (width >= 1280) return '720p';
  return `${width}×${height}`;
}

export const STALE_AFTER_MS = 5000;

export type LivePlan = {
  live: boolean;
  /** The restreamer address to hand to the commands; null for this device's own. */
  baseUrl: string | null;
  hostsHere: boolean;
  relayed: boolean;
  /** A text key and its values, shown when `live` is false. */
  reason: { key: string; values?: Record<string, string> } | null;
};

export type PlanInputs = {
  restreamerUrl: string | null;
  /** The master keeps a login for that restreamer, which never leaves the master. */
  restreamerLoginKept?: boolean;
  hostDeviceId: string | null;
  /** The venue's devices, or null when the list could not be read. */
  devices: readonly { id: string; name: string | null }[] | null;
  deviceId: string | null;
  role: string | null;
};

/** How live video reaches this device. */
export function livePlan(inputs: PlanInputs): LivePlan {
  const restreamer = inputs.restreamerUrl?.trim() ?? '';
  if (restreamer) {
    // Only the master may present the restreamer's login: every other device takes its relay.
    if (inputs.restreamerLoginKept && inputs.role !== 'master') return { live: true, baseUrl: null, hostsHere: false, relayed: true, reason: null };
    return { live: true, baseUrl: restreamer, hostsHere: false, relayed: false, reason: null };
  }
  const host = inputs.hostDeviceId?.trim() ?? '';
  const known = inputs.devices === null ? undefined : inputs.devices.find((d) => d.id === host);
  if (host && (inputs.devices === null || known)) {
    if (host === inputs.deviceId) return { live: true, baseUrl: null, hostsHere: true, relayed: false, reason: null };
    const name = known?.name?.trim();
    const reason = name
      ? { key: 'corvanto.cameras.video_runs_on', values: { host: name } }
      : { key: 'corvanto.cameras.video_runs_elsewhere' };
    return { live: false, baseUrl: null, hostsHere: false, relayed: false, reason };
  }
  if (inputs.role === 'master') return { live: true, baseUrl: null, hostsHere: true, relayed: false, reason: null };
  return { live: true, baseUrl: null, hostsHere: false, relayed: true, reason: null };
}

export type WallCamera = { id: string; area?: string | null };

/** Which cameras one screen shows: all, one area ("" for those without one), or a chosen list. */
export type WallChoice = { kind: 'all' } | { kind: 'area'; area: string } | { kind: 'custom'; ids: string[] };

/** The distinct trimmed areas in registry order. */
export function cameraAreas(registry: readonly WallCamera[]): string[] {
  const areas: string[] = [];
  for (const camera of registry) {
    const area = camera.area?.trim() ?? '';
    if (area && !areas.includes(area)) areas.push(area);
  }
  return areas;
}

/** The cameras a choice shows, in registry order. */
export function chosenCameras<T extends WallCamera>(registry: readonly T[], choice: WallChoice): T[] {
  if (choice.kind === 'all') return registry.slice();
  if (choice.kind === 'area') return registry.filter((c) => (c.area?.trim() ?? '') === choice.area.trim());
  return registry.filter((c) => choice.ids.includes(c.id));
}

/** The chooser's ticked ids as a choice: every camera ticked is all of them, cameras added later too. */
export function choiceOfTicked(registry: readonly WallCamera[], ticked: readonly string[]): WallChoice {
  const ids = registry.filter((c) => ticked.includes(c.id)).map((c) => c.id);
  return registry.length > 0 && ids.length === registry.length ? { kind: 'all' } : { kind: 'custom', ids };
}

// Seconds past the start of the buffer a waiting live clock is moved to.
export const LIVE_START_PAST = 0.25;

/** Where a live clock waiting before its buffer [start, end] moves to, or null where it is in it:
 * a little past the start, for a seek to the start itself lands on the first picture's decode
 * time, which reordered pictures put before it. */
export function liveClockMove(time: number, start: number, end: number): number | null {
  if (time >= start) return null;
  return start + Math.min(LIVE_START_PAST, (end - start) / 2);
}

export const MOST_QUEUED = 60;
export const KEPT_WHEN_BEHIND = 30;

/** A media segment queued for the player: a queue that fell behind keeps only the newest 30. */
export function queueSegment<T>(queue: T[], segment: T): void {
  queue.push(segment);
  if (queue.length > MOST_QUEUED) queue.splice(0, queue.length - KEPT_WHEN_BEHIND);
}

export const clampZoom = (zoom: number): number => Math.min(6, Math.max(1, Number.isFinite(zoom) ? zoom : 1));

/** A pan offset kept within half the box times the zoom beyond 1×; none at 1×. */
export function clampPan(pan: { x: number; y: number }, box: { width: number; height: number }, zoom: number): { x: number; y: number } {
  const z = clampZoom(zoom);
  const limit = (value: number, size: number) => {
    const most = (size / 2) * (z - 1);
    return Math.min(most, Math.max(-most, value));
  };
  return { x: limit(pan.x, box.width), y: limit(pan.y, box.height) };
}
