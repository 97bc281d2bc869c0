// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from '../ipc';
import { rememberBootPaint } from './boot-paint';
import { applySkinColors, chooseSkin, currentSkin, readServedSkin, setVenueSkin, skinPicture, wearSkinForTest } from './skin';
import { corvantoSkin } from './skins';

const palette = { background: '#101010', text: '#eeeeee', primary: '#ff0000' };
const served = (id: string, extra: object = {}) =>
  JSON.stringify({ id, productName: 'Acme POS', colors: { 'brand-background': '#000', light: palette, dark: palette }, ...extra });

let logged: string[];

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('style');
  delete document.documentElement.dataset.chrome;
  wearSkinForTest(corvantoSkin);
  logged = [];
  setTransport(async (cmd, args) => {
    if (cmd === 'plugin:log|log') logged.push(String(args.message));
    return null;
  });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  setTransport(undefined);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('setVenueSkin', () => {
  it('moves to classic with one reload, and wears it after the restart without another', () => {
    const reload = vi.fn();
    setVenueSkin('classic', '', reload);
    setVenueSkin('classic', '', reload);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('venue_skin')).toBe('classic');
    expect(localStorage.getItem('venue_skin_doc')).toBeNull();

    wearSkinForTest(chooseSkin()); // the reloaded page
    expect(currentSkin().id).toBe('classic');
    applySkinColors(false);
    expect(document.documentElement.style.getPropertyValue('--radius-lg')).toBe('0px');
    expect(document.documentElement.dataset.chrome).toBe('bevel');
    setVenueSkin('classic', '', reload);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it.each<[string, string, string, string, string | null, number]>([
    ['a served skin is stored and worn', 'acme', served('acme'), 'acme', served('acme'), 1],
    ["a document of another id: the product's", 'acme', served('other'), 'corvanto', null, 0],
    ['classic with a document also called classic: the built-in one', 'classic', served('classic'), 'classic', null, 1],
    ['an empty id', '  ', '', 'corvanto', null, 0],
  ])('%s', (_, id, doc, storedId, storedDoc, reloads) => {
    const reload = vi.fn();
    setVenueSkin(id, doc, reload);
    expect(localStorage.getItem('venue_skin') ?? 'corvanto').toBe(storedId);
    expect(localStorage.getItem('venue_skin_doc')).toBe(storedDoc);
    expect(reload).toHaveBeenCalledTimes(reloads);
    setVenueSkin(id, doc, reload);
    expect(reload).toHaveBeenCalledTimes(reloads);
  });

  it('never reloads when storage keeps nothing', () => {
    vi.stubGlobal('localStorage', { getItem: () => null, setItem: () => undefined, removeItem: () => undefined });
    const reload = vi.fn();
    setVenueSkin('classic', '', reload);
    expect(reload).not.toHaveBeenCalled();
  });
});

describe('served skins', () => {
  it('puts the product colour in place of one that is not hex, with one warning naming it', async () => {
    const skin = readServedSkin(served('acme', { colors: { 'brand-background': '#000', light: { ...palette, surface: 'red' }, dark: palette } }));
    expect(skin?.colors.light.surface).toBe(corvantoSkin.colors.light.surface);
    expect(skin?.colors.dark).not.toHaveProperty('surface');
    await new Promise((r) => setTimeout(r, 0));
    expect(logged).toEqual(['served skin: 1 colour(s) not #hex fell back to the default: light.surface']);
  });

  it.each(['{', '[]', JSON.stringify({ id: 'x', productName: 'X', colors: { 'brand-background': '#000', light: palette } })])(
    'refuses %s',
    (text) => expect(readServedSkin(text)).toBeNull(),
  );

  it("never mixes the product's brand pictures into a skin with its own", () => {
    wearSkinForTest(readServedSkin(served('acme', { assets: { mark: 'data:image/png;base64,AA' } })) ?? corvantoSkin);
    expect(skinPicture('mark')).toBe('data:image/png;base64,AA');
    expect(skinPicture('wordmark')).toBeNull();
    wearSkinForTest(chooseSkin());
    localStorage.setItem('venue_skin', 'classic');
    wearSkinForTest(chooseSkin());
    expect(skinPicture('wordmark')).toBe(corvantoSkin.assets.wordmark);
  });
});

describe('rememberBootPaint', () => {
  it('writes the store once for the same mode and skin', async () => {
    const sent: string[] = [];
    setTransport(undefined);
    vi.stubGlobal('webkit', {
      messageHandlers: {
        corvanto: {
          postMessage: async (m: { cmd: string }) => {
            sent.push(m.cmd);
            return { ok: true, value: null };
          },
        },
      },
    });
    rememberBootPaint('dark');
    rememberBootPaint('dark');
    await new Promise((r) => setTimeout(r, 0));
    expect(sent).toEqual(['plugin:store|set', 'plugin:store|save']);
    expect(JSON.parse(localStorage.getItem('boot_paint') ?? '')).toEqual({
      mode: 'dark', light: '#F7F4EE', dark: '#1F2220', lightMuted: '#5F625E', darkMuted: '#B3B0A8',
    });
  });
});
