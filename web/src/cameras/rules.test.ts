import { describe, expect, it } from 'vitest';

import { cameraAreas, choiceOfTicked, clampPan, clampZoom, liveClockMove, queueSegment, chosenCameras, gridAspect, gridLayout, livePlan, pageHoldMs, resolutionChip, stillRefreshMs, wallPages, type PlanInputs } from './rules';

describe('a wall of stills', () => {
  it.each([
    [0, 1000],
    [3, 1000],
    [6, 1000],
    [7, 1167],
    [12, 2000],
    [64, 10667],
  ])('of %i cameras refreshes each every %i ms', (cameras, ms) => {
    expect(stillRefreshMs(cameras)).toBe(ms);
  });

  it.each([
    ['ten by four', 10, true, 4, [4, 4, 2]],
    ['rotation off', 10, false, 4, [10]],
    ['cameras that fit', 4, true, 4, [4]],
    ['no page size', 10, true, 0, [10]],
    ['none', 0, true, 4, [0]],
  ])('is cut into pages: %s', (_name, count, rotate, size, sizes) => {
    const cameras = Array.from({ length: count }, (_, i) => `cam${i}`);
    const pages = wallPages(cameras, rotate, size);
    expect(pages.map((p) => p.length)).toEqual(sizes);
    expect(pages.flat()).toEqual(cameras);
  });

  it('holds a page at least five seconds', () => {
    expect([pageHoldMs(20), pageHoldMs(8), pageHoldMs(3)]).toEqual([20_000, 8_000, 5_000]);
  });
});

describe('the grid', () => {
  it.each([
    ['nine tiles, 1200 × 700', 9, 1200, 700, 3, 3],
    ['one tile', 1, 1200, 700, 1, 1],
    ['five tiles, 1200 × 700', 5, 1200, 700, 2, 3],
    ['seven tiles, 1200 × 700', 7, 1200, 700, 3, 3],
    ['two tiles in a wide box', 2, 1920, 540, 2, 1],
    ['two tiles in a tall box', 2, 600, 900, 1, 2],
    ['twelve tiles, 1024 × 600', 12, 1024, 600, 3, 4],
    ['no tiles', 0, 1200, 700, 1, 1],
    ['no box', 4, 0, 700, 1, 1],
  ])('%s', (_name, tiles, width, height, columns, rows) => {
    const layout = gridLayout(tiles, width, height);
    expect([layout.columns, layout.rows]).toEqual([columns, rows]);
    if (tiles > 0 && width > 0) {
      expect(layout.columns * layout.rows).toBeGreaterThanOrEqual(tiles);
      expect(layout.tileWidth * layout.columns + 12 * (layout.columns - 1)).toBeLessThanOrEqual(width + 1e-9);
      expect(layout.tileHeight * layout.rows + 12 * (layout.rows - 1)).toBeLessThanOrEqual(height + 1e-9);
      expect(layout.tileWidth / layout.tileHeight).toBeCloseTo(16 / 9);
    }
  });

  it('takes the first aspect of the largest group of reported ones', () => {
    expect(gridAspect([])).toBeCloseTo(16 / 9);
    expect(gridAspect([4 / 3, 1.7778, 16 / 9, NaN, 0, -1])).toBe(1.7778);
    expect(gridAspect([4 / 3, 16 / 9])).toBe(4 / 3);
  });

  it.each([
    [3840, 2160, '4K'],
    [2560, 1440, '2K'],
    [1920, 1080, '1080p'],
    [1280, 720, '720p'],
    [640, 360, '640×360'],
  ])('names a picture %i wide', (width, height, chip) => {
    expect(resolutionChip(width, height)).toBe(chip);
  });
});

describe('the live-video plan', () => {
  const devices = [
    { id: 'm1', name: 'Bar master' },
    { id: 't2', name: 'Terrace till' },
    { id: 't3', name: null },
  ];
  const base: PlanInputs = { restreamerUrl: null, hostDeviceId: null, devices, deviceId: 't2', role: 'terminal' };
  it.each([
    ['a replica relays through the master', {}, { live: true, relayed: true, hostsHere: false, baseUrl: null }],
    ['the master hosts', { deviceId: 'm1', role: 'master' }, { live: true, relayed: false, hostsHere: true }],
    ['a restreamer address wins over a host', { restreamerUrl: ' http://rs.local:1984 ', hostDeviceId: 'm1' }, { live: true, baseUrl: 'http://rs.local:1984', relayed: false, hostsHere: false }],
    ['a replica relays to a restreamer whose login the master keeps', { restreamerUrl: 'http://rs.local:1984', restreamerLoginKept: true }, { live: true, baseUrl: null, relayed: true, hostsHere: false }],
    ['a replica hosting the cameras relays there too', { restreamerUrl: 'http://rs.local:1984', restreamerLoginKept: true, hostDeviceId: 't2' }, { live: true, baseUrl: null, relayed: true }],
    ['the master dials a restreamer whose login it keeps', { restreamerUrl: 'http://rs.local:1984', restreamerLoginKept: true, deviceId: 'm1', role: 'master' }, { live: true, baseUrl: 'http://rs.local:1984', relayed: false }],
    ['a host no longer listed is ignored', { hostDeviceId: 'gone' }, { live: true, relayed: true }],
    ['the host is this device', { hostDeviceId: 't2' }, { live: true, hostsHere: true, relayed: false }],
    ['another host, named', { hostDeviceId: 'm1' }, { live: false, reason: { key: 'corvanto.cameras.video_runs_on', values: { host: 'Bar master' } } }],
    ['another host without a name', { hostDeviceId: 't3' }, { live: false, reason: { key: 'corvanto.cameras.video_runs_elsewhere' } }],
    ['a host while the list is unread', { hostDeviceId: 'm1', devices: null }, { live: false, reason: { key: 'corvanto.cameras.video_runs_elsewhere' } }],
    ['an empty host counts as none', { hostDeviceId: '  ' }, { live: true, relayed: true }],
  ])('%s', (_name, change, expected) => {
    expect(livePlan({ ...base, ...change })).toMatchObject(expected);
  });
});

describe("a screen's choice of cameras", () => {
  const registry = [
    { id: 'cam_a', area: ' Bar ' },
    { id: 'cam_b', area: null },
    { id: 'cam_c', area: 'Terrace' },
    { id: 'cam_d', area: 'Bar' },
  ];
  it('names the areas once each, trimmed, in registry order', () => {
    expect(cameraAreas(registry)).toEqual(['Bar', 'Terrace']);
  });
  it.each([
    ['all', { kind: 'all' as const }, ['cam_a', 'cam_b', 'cam_c', 'cam_d']],
    ['one area', { kind: 'area' as const, area: 'Bar' }, ['cam_a', 'cam_d']],
    ['the unfiled', { kind: 'area' as const, area: '' }, ['cam_b']],
    ['an area no camera has any more', { kind: 'area' as const, area: 'Kitchen' }, []],
    ['a chosen list, in registry order', { kind: 'custom' as const, ids: ['cam_d', 'cam_b', 'gone'] }, ['cam_b', 'cam_d']],
  ])('shows %s', (_name, choice, ids) => {
    expect(chosenCameras(registry, choice).map((c) => c.id)).toEqual(ids);
  });
  it('stores every camera ticked as all, so a camera added later appears', () => {
    const all = choiceOfTicked(registry, ['cam_d', 'cam_c', 'cam_b', 'cam_a']);
    expect(all).toEqual({ kind: 'all' });
    expect(chosenCameras([...registry, { id: 'cam_e', area: null }], all).map((c) => c.id)).toContain('cam_e');
    expect(choiceOfTicked(registry, ['cam_c', 'cam_a'])).toEqual({ kind: 'custom', ids: ['cam_a', 'cam_c'] });
  });
});

describe('the live viewer', () => {
  it('keeps the newest 30 segments once more than 60 are queued', () => {
    const queue: number[] = [];
    for (let i = 1; i <= 60; i++) queueSegment(queue, i);
    expect(queue).toHaveLength(60);
    queueSegment(queue, 61);
    expect(queue).toEqual(Array.from({ length: 30 }, (_, i) => 32 + i));
  });

  it.each([
    ['waiting at the first picture\'s decode time, before the buffer', -0.1, 0, 1, 0.25],
    ['at 0 of a stream joined mid-way', 0, 12, 14, 12.25],
    ['before a buffer of a single picture', -0.1, 0, 0.1, 0.05],
    ['at the start itself', 0, 0, 1, null],
    ['within the buffer', 3.2, 0, 4, null],
    ['at the live edge, waiting for the next fragment', 4, 0, 4, null],
  ])('moves a live clock %s to %s (null: left where it is)', (_, time, start, end, to) => {
    expect(liveClockMove(time, start, end)).toBe(to);
  });

  it('zooms between 1× and 6× and pans only within what the zoom shows', () => {
    expect([clampZoom(0.5), clampZoom(2.5), clampZoom(9), clampZoom(NaN)]).toEqual([1, 2.5, 6, 1]);
    const box = { width: 800, height: 450 };
    expect(clampPan({ x: 500, y: -500 }, box, 2)).toEqual({ x: 400, y: -225 });
    expect(clampPan({ x: 100, y: 50 }, box, 2)).toEqual({ x: 100, y: 50 });
    expect(clampPan({ x: 100, y: 50 }, box, 1)).toEqual({ x: 0, y: 0 });
  });
});
