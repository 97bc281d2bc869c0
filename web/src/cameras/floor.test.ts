import { describe, expect, it } from 'vitest';

import { camerasSeeingTable, coneOutline, placementsOf, storedDirection, type Placement } from './floor';

const placement = (change: Partial<Placement> = {}): Placement => ({ id: 'p', cameraId: 'cam_1', zone: 'z', x: 50, y: 40, rotation: 0, fovDeg: 90, rangeUnits: 28, ...change });
const distance = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.hypot(a.x - b.x, a.y - b.y);

describe('a camera on the floor', () => {
  it('reads stored placements with their defaults, and nothing from anything but a list', () => {
    expect(placementsOf([{ id: 'a', x: 3, y: 4 }, 'junk', { x: 1 }])).toEqual([{ id: 'a', cameraId: '', zone: '', x: 3, y: 4, rotation: 0, fovDeg: 90, rangeUnits: 28 }]);
    expect(placementsOf({ id: 'a' })).toEqual([]);
  });

  it.each([
    [360, 0],
    [375, 15],
    [-15, 345],
    [14.6, 15],
  ])('stores a direction of %s as %i', (degrees, stored) => {
    expect(storedDirection(degrees)).toBe(stored);
  });

  it('draws a full disc at 360, and a sector from the lens below it', () => {
    const disc = coneOutline(placement({ fovDeg: 360 }), []);
    expect(disc.every((p) => Math.abs(distance(p, { x: 50, y: 40 }) - 28) < 1e-9)).toBe(true);
    const xs = disc.map((p) => p.x);
    expect([Math.min(...xs), Math.max(...xs)].map((v) => Math.round(v))).toEqual([22, 78]);
    const sector = coneOutline(placement(), []);
    expect(sector[0]).toEqual({ x: 50, y: 40 });
    // Looking up the plan: every far point lies above the lens.
    expect(sector.slice(1).every((p) => p.y < 40 + 1e-9)).toBe(true);
  });

  it('stops the cone at a solid wall, and not at one around the lens', () => {
    const wall = { x: 40, y: 25, w: 20, h: 2, rotation: 0 };
    const cut = coneOutline(placement(), [wall]);
    const straightUp = cut.slice(1).filter((p) => Math.abs(p.x - 50) < 0.5);
    expect(straightUp.every((p) => p.y >= 27 - 1e-6)).toBe(true);
    const around = { x: 45, y: 35, w: 10, h: 10, rotation: 0 };
    expect(coneOutline(placement(), [around]).slice(1).some((p) => p.y < 13)).toBe(true);
  });

  it('looks at a table through the nearer of two cameras that see it', () => {
    const table = { x: 48, y: 10, w: 4, h: 4 };
    const far = placement({ id: 'far', y: 50, rangeUnits: 60 });
    const near = placement({ id: 'near', y: 30 });
    const blind = placement({ id: 'blind', rotation: 90 });
    expect(camerasSeeingTable(table, [far, blind, near], []).map((p) => p.id)).toEqual(['near', 'far']);
    const wall = { x: 40, y: 20, w: 20, h: 2, rotation: 0 };
    expect(camerasSeeingTable(table, [far, near], [wall])).toEqual([]);
  });
});
