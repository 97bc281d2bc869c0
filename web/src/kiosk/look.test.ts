import { describe, expect, it } from 'vitest';

import { readKioskSkinManifest, type SkinManifest } from '../skin/manifest';
import { builtInKioskSkin, builtInLook, scriptForLanguage, screensaverSlides, skinCssVariables, skinFontFaces, skinThemeFor } from './look';

function skin(manifest: Record<string, unknown>): SkinManifest {
  const v = readKioskSkinManifest({ contract: 1, id: 'acme', name: 'Acme', ...manifest });
  if (!v.ok) throw new Error(v.refusal.reason);
  return v.skin;
}

describe('the kiosk look', () => {
  it('wears the built-in colours, light and dark', () => {
    expect(skinCssVariables(builtInKioskSkin, builtInKioskSkin, false)['--color-primary']).toBe('#9A5E43');
    expect(skinCssVariables(builtInKioskSkin, builtInKioskSkin, true)['--color-primary']).toBe('#D6A287');
    expect(skinCssVariables(builtInKioskSkin, builtInKioskSkin, false)['--color-app-bg']).toBe('#F7F4EE');
  });

  it('takes missing colours from the base skin, a dark-only skin in dark, and scales the radii', () => {
    const textOnly = skin({ themes: ['light'], tokens: { light: { text: '#111111' } }, radius: 'lg' });
    const vars = skinCssVariables(textOnly, builtInKioskSkin, false);
    expect(vars['--color-fg']).toBe('#111111');
    expect(vars['--color-surface']).toBe('#FCFAF6');
    expect(vars['--radius-md']).toBe('0.5625rem');
    expect(skinCssVariables(skin({ radius: 'none' }), builtInKioskSkin, false)['--radius-4xl']).toBe('0rem');
    expect(skinThemeFor(skin({ themes: ['dark'] }), false)).toBe('dark');
  });

  it('stacks a body font, then the script fonts, then the default typefaces; a file without a URL gives no rule', () => {
    const fonted = skin({ fonts: { body: { family: 'Body', files: ['f/body.woff2'] }, scripts: { georgian: { family: 'Geo', files: ['f/geo.woff2'] } } } });
    const faces = skinFontFaces({ ...builtInLook, skin: fonted, files: { 'f/body.woff2': 'data:font/woff2;base64,AA' } });
    expect(faces.body).toBe('"ks-acme-Body", "ks-acme-Geo", "Manrope", "Firago", "Noto Sans Armenian", sans-serif');
    expect(faces.css.split('\n')).toEqual(['@font-face{font-family:"ks-acme-Body";src:url("data:font/woff2;base64,AA") format("woff2");font-display:swap;}']);
    expect(faces.display).toBeNull();
  });

  it.each([['ka', 'georgian'], ['pt-BR', 'latin'], ['UK', 'cyrillic'], ['fa-IR', 'arabic']])('writes %s in the %s script', (code, script) => {
    expect(scriptForLanguage(code)).toBe(script);
  });

  it('plays the built-in pictures, leaving out films it does not hold', () => {
    expect(screensaverSlides(builtInLook).map((s) => s.kind)).toEqual(['image', 'image']);
    const withFilm = { ...builtInLook, files: { ...builtInLook.files, 'media/breathe.webm': 'blob:webm' } };
    expect(screensaverSlides(withFilm)[1]).toEqual({ kind: 'film', sources: [{ url: 'blob:webm', type: 'video/webm' }] });
  });
});
