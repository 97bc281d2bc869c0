import { describe, expect, it } from 'vitest';

import { translate } from '../i18n/i18n';
import { kioskSkinRefusalKey } from '../kiosk/skins/messages';
import { isSkinColour, isSkinPath, readKioskSkinManifest, writtenManifest, type Refusal } from './manifest';

const base = { contract: 1, id: 'harbour', name: 'Harbour' };
const image = (n: number) => ({ image: `img/${n}.png` });

describe('readKioskSkinManifest', () => {
  it.each<[string, unknown, Refusal]>([
    ['not an object', [], { reason: 'not_a_manifest' }],
    ['no contract', {}, { reason: 'contract_unknown', contract: undefined }],
    ['an unknown contract', { ...base, contract: 2 }, { reason: 'contract_unknown', contract: 2 }],
    ['an id starting with -', { ...base, id: '-x' }, { reason: 'field_missing', field: 'id' }],
    ['a name of 65 characters, trimmed shorter', { ...base, name: ` ${'n'.repeat(63)} ` }, { reason: 'field_missing', field: 'name' }],
    ['no themes', { ...base, themes: [] }, { reason: 'themes_invalid' }],
    ['colours for an undeclared theme', { ...base, themes: ['dark', 'dark'], tokens: { light: {} } }, { reason: 'theme_undeclared', theme: 'light' }],
    ['a status colour', { ...base, tokens: { light: { success: '#fff' } } }, { reason: 'token_unknown', theme: 'light', token: 'success' }],
    ['a colour name', { ...base, tokens: { dark: { text: 'red' } } }, { reason: 'colour_invalid', theme: 'dark', token: 'text' }],
    ['a radius of xl', { ...base, radius: 'xl' }, { reason: 'radius_invalid' }],
    ['an unknown picture', { ...base, assets: { logo: 'a.png' } }, { reason: 'asset_unknown', asset: 'logo' }],
    ['a path going up', { ...base, assets: { mark: '../x.png' } }, { reason: 'path_invalid', path: '../x.png' }],
    ['a font without files', { ...base, fonts: { body: { family: 'Inter', files: [] } } }, { reason: 'font_invalid', font: 'body' }],
    ['an unknown script', { ...base, fonts: { scripts: { thai: { family: 'X', files: ['a.woff2'] } } } }, { reason: 'font_invalid', font: 'thai' }],
    [
      'twelve font files',
      { ...base, fonts: { body: { family: 'A', files: Array.from({ length: 6 }, (_, i) => `f/${i}.woff2`) }, display: { family: 'B', files: Array.from({ length: 6 }, (_, i) => `g/${i}.woff2`) } } },
      { reason: 'fonts_too_many', count: 12 },
    ],
    ['a screensaver without items', { ...base, screensaver: { overlay: 'full' } }, { reason: 'screensaver_invalid', item: null }],
    ['21 items, before any is looked at', { ...base, screensaver: { items: [...Array(20).fill(image(1)), 'junk'] } }, { reason: 'screensaver_too_long', count: 21, max: 20 }],
    ['a picture for 2 seconds', { ...base, screensaver: { items: [image(1), { image: 'a.png', seconds: 2 }] } }, { reason: 'screensaver_invalid', item: 2 }],
    ['a picture for 121 seconds', { ...base, screensaver: { items: [{ image: 'a.png', seconds: 121 }] } }, { reason: 'screensaver_invalid', item: 1 }],
    ['a spinning picture', { ...base, screensaver: { items: [{ image: 'a.png', motion: 'spin' }] } }, { reason: 'screensaver_invalid', item: 1 }],
    ['a picture and a film', { ...base, screensaver: { items: [{ image: 'a.png', video: 'b.webm' }] } }, { reason: 'screensaver_invalid', item: 1 }],
    ['a bad stylesheet path', { ...base, stylesheet: 'Skin.css' }, { reason: 'path_invalid', path: 'Skin.css' }],
    ['null', null, { reason: 'not_a_manifest' }],
    ['the contract as text', { ...base, contract: '1' }, { reason: 'contract_unknown', contract: '1' }],
    ['an id of 65 characters', { ...base, id: 'a'.repeat(65) }, { reason: 'field_missing', field: 'id' }],
    ['an upper-case id', { ...base, id: 'Harbour' }, { reason: 'field_missing', field: 'id' }],
    ['a body font of null', { ...base, fonts: { body: null } }, { reason: 'font_invalid', font: 'body' }],
    [
      'three fonts of four files',
      { ...base, fonts: { body: { family: 'A', files: ['a/1', 'a/2', 'a/3', 'a/4'] }, display: { family: 'B', files: ['b/1', 'b/2', 'b/3', 'b/4'] }, scripts: { greek: { family: 'C', files: ['c/1', 'c/2', 'c/3', 'c/4'] } } } },
      { reason: 'fonts_too_many', count: 12 },
    ],
    ['21 broken items', { ...base, screensaver: { items: Array(21).fill(7) } }, { reason: 'screensaver_too_long', count: 21, max: 20 }],
    ['seconds 120.5', { ...base, screensaver: { items: [{ image: 'a.png', seconds: 120.5 }] } }, { reason: 'screensaver_invalid', item: 1 }],
    ['seconds as text', { ...base, screensaver: { items: [{ image: 'a.png', seconds: '8' }] } }, { reason: 'screensaver_invalid', item: 1 }],
    ['an image of null', { ...base, screensaver: { items: [{ image: null }] } }, { reason: 'path_invalid', path: 'null' }],
    ['a bad path before a bad motion', { ...base, screensaver: { items: [{ image: 'A.png', motion: 'spin' }] } }, { reason: 'path_invalid', path: 'A.png' }],
    ['a film with a bad second container', { ...base, screensaver: { items: [{ video: 'a.mp4', videoAlt: 'a/../b.webm' }] } }, { reason: 'path_invalid', path: 'a/../b.webm' }],
    ['tokens that are a list', { ...base, tokens: [] }, { reason: 'not_a_manifest' }],
    ['an empty path segment in the thumbnail', { ...base, thumbnail: 'a//b.png' }, { reason: 'path_invalid', path: 'a//b.png' }],
  ])('refuses %s', (_, manifest, refusal) => {
    expect(readKioskSkinManifest(manifest)).toEqual({ ok: false, refusal });
  });

  it('cleans what it accepts', () => {
    const result = readKioskSkinManifest({
      ...base,
      name: '  Harbour  ',
      version: ' 1.2 ',
      author: 'x'.repeat(65),
      themes: ['dark', 'dark'],
      screensaver: { items: [] },
      fonts: { body: { family: 'Inter ', files: ['f/inter.woff2'] } },
    });
    expect(result).toEqual({
      ok: true,
      skin: {
        contract: 1, id: 'harbour', name: 'Harbour', version: '1.2', author: null, themes: ['dark'], tokens: {},
        radius: null, assets: {}, fonts: { body: { family: 'Inter', files: ['f/inter.woff2'] }, display: null, scripts: {} },
        screensaver: null, stylesheet: null, thumbnail: null,
      },
    });
  });

  it('treats null members as absent, except a font entry', () => {
    const result = readKioskSkinManifest({ ...base, themes: null, tokens: null, radius: null, assets: null, fonts: { scripts: null }, screensaver: { items: [{ image: 'a.png', seconds: null, motion: null }, { video: 'v.mp4', videoAlt: null }] }, stylesheet: null });
    expect(result.ok && result.skin.themes).toEqual(['light', 'dark']);
    expect(result.ok && result.skin.screensaver?.items).toEqual([
      { kind: 'image', image: 'a.png', seconds: 8, motion: 'none' },
      { kind: 'video', video: 'v.mp4', videoAlt: null },
    ]);
  });

  it('words each refusal in English', () => {
    const say = (refusal: Refusal) => {
      const { key, vars } = kioskSkinRefusalKey(refusal);
      return translate(key, vars);
    };
    expect(say({ reason: 'contract_unknown', contract: '1' })).toContain('written for contract 1,');
    expect(say({ reason: 'contract_unknown', contract: undefined })).toContain('written for contract —,');
    expect(say({ reason: 'field_missing', field: 'name' })).toBe('skin.json needs a name.');
    expect(say({ reason: 'screensaver_invalid', item: 3 })).toMatch(/^Screensaver item 3 is not whole/);
    expect(say({ reason: 'screensaver_invalid', item: null })).toMatch(/^The screensaver must be a list/);
    expect(say({ reason: 'fonts_too_many', count: 12 })).toBe('The skin names 12 font files; ten is the most.');
    expect(say({ reason: 'path_invalid', path: 'null' })).toBe('null is not a path inside the skin. Use lower-case names and no “..”.');
  });

  it('writes a form that reads back to the same skin', () => {
    const full = {
      ...base, version: '2', author: 'Studio', themes: ['dark', 'light'], radius: 'lg',
      tokens: { dark: { text: '#FFF', primary: '#aabbcc80' } }, assets: { mark: 'img/mark.svg', idleBackground: 'img/bg.png' },
      fonts: { display: { family: 'Brand Sans', files: ['f/a.woff2', 'f/a.woff2'] }, scripts: { georgian: { family: 'Geo', files: ['f/g.woff2'] } } },
      screensaver: { overlay: 'minimal', items: [{ image: 'a.png', seconds: 3.5, motion: 'drift' }, { video: 'v.mp4' }, { video: 'w.mp4', videoAlt: 'w.webm' }] },
      stylesheet: 'skin.css', thumbnail: 'thumb.png',
    };
    for (const manifest of [base, full]) {
      const read = readKioskSkinManifest(manifest);
      if (!read.ok) throw new Error(read.refusal.reason);
      const written = writtenManifest(read.skin);
      expect(readKioskSkinManifest(JSON.parse(JSON.stringify(written)))).toEqual(read);
    }
    const read = readKioskSkinManifest(base);
    expect(read.ok && Object.keys(writtenManifest(read.skin))).toEqual(['contract', 'id', 'name', 'themes', 'tokens', 'assets', 'fonts']);
  });
});

describe('colour and path tests', () => {
  it.each([
    ['#ABC', true], ['#aabbcc', true], ['#aabbcc80', true], ['#abcd', false], ['red', false], ['#aabbccdd00', false],
  ])('colour %s: %s', (value, ok) => expect(isSkinColour(value)).toBe(ok));

  it.each([
    ['img/mark.png', true], ['a_b/c-d.webp', true], ['/img/x.png', false], ['Img/x.png', false], ['img//x.png', false],
    ['../x.png', false], ['img/.hidden', false], [`a/${'b'.repeat(198)}`, true], [`a/${'b'.repeat(199)}`, false],
  ])('path %s: %s', (value, ok) => expect(isSkinPath(value)).toBe(ok));
});
