import { describe, expect, it } from 'vitest';

import { kioskPreviewCanvas, kioskPreviewQuery, previewWindowSize, readKioskPreviewQuery } from './preview';

const HASH = 'a'.repeat(64);

describe('the preview window', () => {
  it.each([
    ['try=default', { try: 'default' }],
    ['try=DEFAULT', { try: null }],
    [`try=${HASH}`, { try: HASH }],
    [`try=${HASH.slice(1)}`, { try: null }],
    ['at=2026-12-30T14:05', { at: '2026-12-30T14:05' }],
    ['at=2026-12-30T14', { at: null }],
    ['at=2026-12-30T14:05:00', { at: null }],
    ['at=2026-02-30T14:05', { at: null }],
    ['lng=pt-BR&device=kiosk_1', { lng: 'pt-BR', device: 'kiosk_1' }],
    ['lng=p&device=a/b', { lng: null, device: null }],
  ])('reads %s', (search, expected) => {
    expect(readKioskPreviewQuery(`?kiosk-preview=1&${search}`)).toMatchObject(expected);
  });

  it('writes the parameters in order and reads back what it wrote', () => {
    const q = { lng: 'en', try: 'default', at: '2026-12-30T18:00', device: 'k1' };
    expect(kioskPreviewQuery(q)).toBe('kiosk-preview=1&lng=en&try=default&at=2026-12-30T18%3A00&device=k1');
    expect(readKioskPreviewQuery(kioskPreviewQuery(q))).toEqual(q);
  });

  it.each([
    [1080, { width: 553, height: 984 }],
    [null, { width: 270, height: 480 }],
    [400, { width: 270, height: 480 }],
    [2160, { width: 1080, height: 1920 }],
    [1000, { width: 508, height: 904 }],
  ])('on a monitor %s high is %o', (monitor, size) => {
    expect(previewWindowSize(monitor)).toEqual(size);
  });

  it('draws a portrait canvas scaled to fit and centred, never larger than full HD', () => {
    expect(kioskPreviewCanvas(553, 984)).toEqual({ width: 1080, height: 1920, scale: 553 / 1080, left: 0, top: (984 - 1920 * (553 / 1080)) / 2 });
    expect(kioskPreviewCanvas(3000, 2000)).toMatchObject({ width: 1920, height: 1080, scale: 1, left: 540, top: 460 });
  });
});
