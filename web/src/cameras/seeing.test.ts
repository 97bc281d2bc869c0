import { describe, expect, it } from 'vitest';

import { camerasSeeing, contains, sees, type CameraPlacement, type Occluder } from './seeing';

const camera = (change: Partial<CameraPlacement> = {}): CameraPlacement => ({
  id: 'p1', cameraId: 'cam_1', x: 50, y: 40, rotation: 0, fovDeg: 90, rangeUnits: 28, ...change,
});

describe('which cameras see a point', () => {
  it.each([
    ['straight above, within reach', camera(), { x: 50, y: 15 }, true],
    ['straight above, beyond reach', camera(), { x: 50, y: 11 }, false],
    ['to its right', camera(), { x: 70, y: 40 }, false],
    ['at the edge of the opening', camera(), { x: 60, y: 30 }, true],
    ['just outside the opening', camera(), { x: 61, y: 30 }, false],
    ['to its right when turned 90°', camera({ rotation: 90 }), { x: 70, y: 40 }, true],
    ['behind it with a full circle', camera({ fovDeg: 360 }), { x: 50, y: 60 }, true],
    ['at the lens', camera({ rangeUnits: 0 }), { x: 50, y: 40 }, true],
    ['an opening of 0 counts as 1°', camera({ fovDeg: 0 }), { x: 50, y: 20 }, true],
    ['a negative reach sees only its lens', camera({ rangeUnits: -5 }), { x: 50, y: 39 }, false],
  ])('%s', (_name, placement, point, seen) => {
    expect(sees(placement, point, [])).toBe(seen);
  });

  const wall: Occluder = { x: 40, y: 25, w: 20, h: 2, rotation: 0 };
  it('is hidden by a solid wall in between, but not by one around the lens or the point', () => {
    expect(sees(camera(), { x: 50, y: 15 }, [wall])).toBe(false);
    expect(sees(camera(), { x: 50, y: 28 }, [wall])).toBe(true);
    const around: Occluder = { x: 45, y: 35, w: 10, h: 10, rotation: 0 };
    expect(sees(camera(), { x: 50, y: 15 }, [around])).toBe(true);
    const block: Occluder = { x: 45, y: 10, w: 10, h: 10, rotation: 0 };
    expect(sees(camera(), { x: 50, y: 15 }, [block])).toBe(true);
  });

  it('turns a wall about its centre', () => {
    const turned: Occluder = { x: 40, y: 25, w: 20, h: 2, rotation: 90 };
    expect(contains(turned, { x: 50, y: 17 })).toBe(true);
    expect(contains(turned, { x: 58, y: 26 })).toBe(false);
    // Upright now, from y 16 to 36 at x 49 to 51: it stands across a view from the side only.
    expect(sees(camera({ x: 45 }), { x: 45, y: 15 }, [turned])).toBe(true);
    expect(sees(camera({ x: 45 }), { x: 55, y: 19 }, [turned])).toBe(false);
  });

  it('lists the cameras that see a table nearest first', () => {
    const far = camera({ id: 'far', y: 60, rangeUnits: 50 });
    const near = camera({ id: 'near', y: 30 });
    const away = camera({ id: 'away', rotation: 180 });
    expect(camerasSeeing({ x: 50, y: 20 }, [far, away, near], []).map((c) => c.id)).toEqual(['near', 'far']);
  });
});
