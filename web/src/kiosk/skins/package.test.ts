import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';

import { translate } from '../../i18n/i18n';
import type { Refusal } from '../../skin/manifest';
import { builtInKioskSkin } from '../look';
import { kioskSkinRefusalKey, kioskSkinWarningKey } from './messages';
import { findSvgHazard, packageLook, readKioskSkinPackage, sniffSkinFile, type PackageReading } from './package';
import { ffprobeFilm, makeFilm, manifest, PNG, SVG, WOFF2, zipPackage } from '../../testing/kiosk-skin-packages';

const say = (refusal: Refusal) => {
  const { key, vars } = kioskSkinRefusalKey(refusal);
  return translate(key, vars);
};
const read = (bytes: Uint8Array) => readKioskSkinPackage(bytes, builtInKioskSkin, ffprobeFilm);
const refused = (reading: PackageReading) => (reading.ok ? [] : reading.refusals);
const enc = (text: string) => new TextEncoder().encode(text);

describe('reading a skin package', () => {
  it('reads up to 300 MiB and refuses one byte more before unpacking', async () => {
    // Zeros are no archive: at the limit the size passes and the archive check refuses them; one
    // byte more is refused for its size before anything looks inside (its pages are never touched).
    expect(refused(await read(new Uint8Array(314_572_800)))).toEqual([{ reason: 'not_an_archive' }]);
    const [refusal, ...more] = refused(await read(new Uint8Array(314_572_801)));
    expect(refusal).toEqual({ reason: 'file_too_large', bytes: 314_572_801, max: 314_572_800 });
    expect(more).toEqual([]);
    expect(say(refusal!)).toBe('The file is 300.0 MB; 300.0 MB is the most.');
  });

  it.each<[string, () => Uint8Array, Refusal]>([
    ['bytes that are no ZIP', () => enc('GIF89a'), { reason: 'not_an_archive' }],
    ['a ZIP holding only a folder', folderOnly, { reason: 'not_an_archive' }],
    ['a damaged entry', () => damaged(), { reason: 'not_an_archive' }],
    [
      '201 files, skin.json first',
      () => zipPackage(Object.fromEntries([['skin.json', manifest()], ...Array.from({ length: 200 }, (_, i) => [`f/${i}.png`, PNG])])),
      { reason: 'too_many_files', max: 200 },
    ],
    ['an upper-case name the manifest never names', () => zipPackage({ 'skin.json': manifest(), 'media/Photo.png': PNG }), { reason: 'archive_path_invalid', path: 'media/Photo.png' }],
    ['no skin.json', () => zipPackage({ 'skin.jsn': manifest() }), { reason: 'manifest_missing' }],
    ['a skin.json of 262,145 bytes', () => zipPackage({ 'skin.json': padded(262_145) }), { reason: 'file_size', path: 'skin.json', bytes: 262_145, max: 262_144 }],
    ['a skin.json in Latin-1', () => zipPackage({ 'skin.json': Uint8Array.from(manifest({ name: 'Café' }), (c) => c.charCodeAt(0)) }), { reason: 'manifest_unreadable' }],
    ['a manifest refusal', () => zipPackage({ 'skin.json': manifest({ radius: 'xl' }) }), { reason: 'radius_invalid' }],
  ])('refuses %s with one reason', async (_, bytes, refusal) => {
    expect(refused(await read(bytes()))).toEqual([refusal]);
  });

  it('reads a skin.json of exactly 262,144 bytes', async () => {
    expect((await read(zipPackage({ 'skin.json': padded(262_144) }))).ok).toBe(true);
  });

  it('answers every file problem at once, each worded', async () => {
    const reading = await read(
      zipPackage({
        'skin.json': manifest({
          themes: ['light'],
          tokens: { light: { text: '#777777', background: '#FFFFFF' } },
          assets: { mark: 'media/mark.woff2', idleBackground: 'media/gone.png', orderingBackground: 'media/bad.svg' },
          fonts: { body: { family: 'Brand', files: ['media/mark.woff2', 'fonts/not.woff2'] } },
          stylesheet: 'skin.css',
        }),
        'media/mark.woff2': WOFF2,
        'media/bad.svg': SVG('<set attributeName="x" to="1"/>'),
        'fonts/not.woff2': PNG,
        'skin.css': '[data-kiosk=tile] { color: red; }\n[data-kiosk=idle] { background: url(media/none.png); }',
      }),
    );
    const refusals = refused(reading);
    expect(refusals.map(say)).toEqual([
      'media/mark.woff2 is not a PNG, JPEG, WebP or SVG picture.',
      'skin.json names media/gone.png, and the skin does not hold it.',
      'media/bad.svg carries an element that is not a drawing. An SVG in a skin may hold a drawing and nothing else.',
      'fonts/not.woff2 is not a WOFF2 font.',
      'There is no part named “tile” (line 1). The guide lists the parts a skin may style.',
      'text (#777777) on background (#FFFFFF) measures 4.47:1 in light; it needs 4.5:1 to be read.',
      'text (#777777) on surface (#FCFAF6) measures 4.29:1 in light; it needs 4.5:1 to be read.',
      'text (#777777) on surface-raised (#FFFFFF) measures 4.47:1 in light; it needs 4.5:1 to be read.',
    ]);
  });

  it('takes a package with its pictures, fonts, stylesheet and the files the stylesheet names', async () => {
    const reading = await read(
      zipPackage({
        'skin.json': manifest({
          assets: { mark: 'media/mark.svg', categoryFallback: 'media/mark.svg' },
          fonts: { body: { family: 'Brand Sans', files: ['fonts/brand.woff2'] } },
          screensaver: { items: [{ image: 'media/still.png' }] },
          stylesheet: 'skin.css',
        }),
        'media/mark.svg': SVG('<defs><linearGradient id="a"/></defs><rect fill="url(#a)"/><use href="#a"/><settings/>'),
        'media/still.png': PNG,
        'media/bg.png': PNG,
        'fonts/brand.woff2': WOFF2,
        'skin.css': '[data-kiosk=idle] { background: url(media/bg.png); }',
      }),
    );
    if (!reading.ok) throw new Error(JSON.stringify(reading.refusals));
    expect(reading.files.map((f) => [f.path, f.kind, f.contentType])).toEqual([
      ['media/mark.svg', 'svg', 'image/svg+xml'],
      ['media/still.png', 'png', 'image/png'],
      ['fonts/brand.woff2', 'woff2', 'font/woff2'],
      ['skin.css', 'css', 'text/css'],
      ['media/bg.png', 'png', 'image/png'],
    ]);
    expect(reading.warnings.map(kioskSkinWarningKey).map(({ key, vars }) => translate(key, vars))).toEqual([
      'The screensaver is one picture that never moves. A screen that never changes can mark the panel: add a picture, or give this one a motion.',
    ]);
    const look = packageLook(reading);
    expect(look.files['media/bg.png']).toMatch(/^data:image\/png;base64,/);
    expect(look.css).toBe(`[data-kiosk="screen"][data-skin="harbour"] [data-kiosk="idle"] {\n  background: url("${look.files['media/bg.png']}");\n}`);
  });

  it('gives no warning for two still pictures', async () => {
    const reading = await read(zipPackage({ 'skin.json': manifest({ screensaver: { items: [{ image: 'a.png' }, { image: 'b.png' }] } }), 'a.png': PNG, 'b.png': PNG }));
    expect(reading.ok && reading.warnings).toEqual([]);
  });

  describe('films', () => {
    let films: Record<string, Uint8Array>;
    beforeAll(() => {
      films = {
        // The short ones are judged by their frame, the largest that fits, so they last a second.
        short: makeFilm(1, 1920, 1080, 'mp4'),
        shortWebm: makeFilm(1, 1920, 1080, 'webm'),
        // Only their length is judged, so they are small (a minute at full size was most of the
        // page suite's encoding time); the wide one is judged by its frame alone.
        long: makeFilm(60.4, 320, 180, 'webm'),
        longMp4: makeFilm(61, 320, 180, 'mp4'),
        wide: makeFilm(1, 2560, 1440, 'mp4'),
      };
    }, 120_000);

    it('measures each film and keeps the ones that fit, with their digests', async () => {
      const reading = await read(
        zipPackage({
          'skin.json': manifest({
            screensaver: {
              items: [
                { video: 'films/short.mp4', videoAlt: 'films/short.webm' },
                { video: 'films/long.webm' },
                { video: 'films/long.mp4' },
                { video: 'films/wide.mp4' },
                { video: 'media/photo.jpg' },
              ],
            },
          }),
          'films/short.mp4': films.short!,
          'films/short.webm': films.shortWebm!,
          'films/long.webm': films.long!,
          'films/long.mp4': films.longMp4!,
          'films/wide.mp4': films.wide!,
          'media/photo.jpg': Uint8Array.from([255, 216, 255, 224]),
        }),
      );
      const refusals = refused(reading);
      expect(refusals).toEqual([
        { reason: 'video_too_long', path: 'films/long.webm', seconds: 61, max: 60 },
        { reason: 'video_too_long', path: 'films/long.mp4', seconds: 61, max: 60 },
        { reason: 'video_frame', path: 'films/wide.mp4', width: 2560, height: 1440, max: 1920 },
        { reason: 'file_kind', path: 'media/photo.jpg', wanted: 'video' },
      ]);
      expect(say(refusals[2]!)).toBe('films/wide.mp4 is 2560 × 1440; 1920 on the long side is the most.');
    });

    it('takes films a probe cannot read with a warning, and unchecked without a probe', async () => {
      const bytes = zipPackage({ 'skin.json': manifest({ screensaver: { items: [{ video: 'films/long.webm' }] } }), 'films/long.webm': films.long! });
      const unread = await readKioskSkinPackage(bytes, builtInKioskSkin, async () => null);
      expect(unread.ok && unread.warnings).toEqual([{ warning: 'video_unread', path: 'films/long.webm' }]);
      const unchecked = await readKioskSkinPackage(bytes, builtInKioskSkin, null);
      if (!unchecked.ok) throw new Error('refused');
      expect(unchecked.warnings).toEqual([]);
      expect(unchecked.media[0]!.sha).toMatch(/^[0-9a-f]{64}$/);
      expect(unchecked.media[0]!.contentType).toBe('video/webm');
    });
  });
});

describe('file kinds and SVG hazards', () => {
  it.each([
    [PNG, 'png'], [Uint8Array.from([255, 216, 255, 0]), 'jpeg'], [enc('RIFF\0\0\0\0WEBPVP8 '), 'webp'], [WOFF2, 'woff2'],
    [enc('\0\0\0\x18ftypmp42'), 'mp4'], [Uint8Array.from([26, 69, 223, 163, 1]), 'webm'],
    [enc('\uFEFF  <?xml version="1.0"?><!-- a --><!DOCTYPE svg><!-- b -->\n<svg>'), 'svg'], [enc('<SVG\nviewBox="0 0 1 1">'), 'svg'],
    [enc('<svgx>'), null], [enc('<html><svg>'), null], [enc('GIF89a'), null],
  ])('sniffs %#', (bytes, kind) => expect(sniffSkinFile(bytes)).toBe(kind));

  it.each([
    ['<script>x</script>', '<script>'], ['< script/>', '<script>'], ['<foreignObject/>', '<foreignObject>'], ['<set to="1"/>', 'an element that is not a drawing'],
    ['<animateMotion/>', 'an element that is not a drawing'], ['<!ENTITY x "y">', '<!ENTITY>'], ['<rect onload="x()"/>', 'an event attribute (on…=)'],
    ['<a href="javascript:x()"/>', 'javascript:'], ['<use href="other.svg#a"/>', 'a link that leaves the file (href)'], ['<use xlink:href=\'http://x\'/>', 'a link that leaves the file (href)'],
    ['<rect fill="url(http://x/a)"/>', 'url() that leaves the file'], ['<style>@import "x";</style>', '@import'], ['<image/>', '<image>'],
    ['<settings/><use href="#a"/><rect fill="url(#a)"/><animate-x/>', null],
  ])('finds %s', (body, found) => expect(findSvgHazard(enc(SVG(body)))).toBe(found));
});

function padded(size: number): string {
  const head = manifest({ author: '' }).slice(0, -2);
  const text = `${head}${'x'.repeat(size - head.length - 2)}"}`;
  return text;
}

function folderOnly(): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), 'dir-'));
  try {
    mkdirSync(join(dir, 'p', 'media'), { recursive: true });
    execFileSync('zip', ['-q', '-r', join(dir, 'out.zip'), 'media'], { cwd: join(dir, 'p') });
    return new Uint8Array(readFileSync(join(dir, 'out.zip')));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function damaged(): Uint8Array {
  const bytes = zipPackage({ 'skin.json': manifest({ author: 'x'.repeat(4000) }) }).slice();
  // Garble the middle of the deflated entry.
  for (let i = 60; i < 120; i++) bytes[i] = 0xff;
  return bytes;
}
