import { describe, expect, it } from 'vitest';

import { isSkinColour, isSkinPath, refusalKey, validateSkinManifest, type Refusal } from './manifest';

const base = { contract: 1, id: 'harbour', name: 'Harbour' };
const image = (n: number) => ({ image: `img/${n}.png` });

describe('validateSkinManifest', () => {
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
  ])('refuses %s', (_, manifest, refusal) => {
    expect(validateSkinManifest(manifest)).toEqual({ ok: false, refusal });
  });

  it('cleans what it accepts', () => {
    const result = validateSkinManifest({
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

  it('names the translation key of each refusal', () => {
    expect(refusalKey({ reason: 'field_missing', field: 'name' })).toBe('corvanto.kiosk_skin.refused.name_missing');
    expect(refusalKey({ reason: 'screensaver_invalid', item: 3 })).toBe('corvanto.kiosk_skin.refused.screensaver_item_invalid');
    expect(refusalKey({ reason: 'screensaver_invalid', item: null })).toBe('corvanto.kiosk_skin.refused.screensaver_invalid');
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
