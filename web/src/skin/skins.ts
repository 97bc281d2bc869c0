// The two built-in skins: the product's own and the square, bevelled "classic".
import markUrl from '../assets/mark.png';
import splashDarkUrl from '../assets/splash-dark.svg';
import splashUrl from '../assets/splash.svg';
import wordmarkDarkUrl from '../assets/wordmark-dark.svg';
import wordmarkUrl from '../assets/wordmark.svg';

export const PALETTE_KEYS = [
  'background', 'surface', 'surface-raised', 'text', 'text-muted', 'border', 'primary',
  'primary-strong', 'primary-contrast', 'accent', 'success', 'warning', 'danger', 'info',
] as const;
export type Palette = Partial<Record<string, string>>;
export type FontSource = { family: string; source: string };

export type Skin = {
  id: string;
  label?: string;
  productName: string;
  shortName?: string;
  identifier?: string;
  updateChannel?: string;
  vendor: string;
  selectable?: boolean;
  radius?: 'none';
  chrome?: 'bevel';
  colors: { 'brand-background'?: string; light: Palette; dark: Palette };
  fonts?: { body: FontSource; scripts: Record<string, FontSource> };
  /** Picture key to its address: a built-in file's URL or a served data URL. */
  assets: Record<string, string>;
  receipt?: { headerLines: string[]; footerLines: string[] };
};

function palette(values: string): Palette {
  const colours = values.split(' ');
  return Object.fromEntries(PALETTE_KEYS.map((key, i) => [key, colours[i] ?? '']));
}

export const corvantoSkin: Skin = {
  id: 'corvanto',
  label: 'Corvanto',
  productName: 'Corvanto POS',
  shortName: 'Corvanto',
  identifier: 'com.corvanto.pos',
  updateChannel: 'corvanto-stable',
  vendor: 'Corvanto',
  colors: {
    'brand-background': '#2A2E2B',
    light: palette('#F7F4EE #FCFAF6 #FFFFFF #2A2E2B #5F625E #E4DACB #9A5E43 #85503A #F7F4EE #B97B5A #5F6B52 #B45309 #B53D3D #3A6FB5'),
    dark: palette('#1F2220 #2A2E2B #353A37 #F7F4EE #B3B0A8 #3F4441 #D6A287 #CF9678 #2A2E2B #B97B5A #9AA88B #F59E0B #EF4444 #60A5FA'),
  },
  fonts: {
    body: { family: 'Manrope', source: '@fontsource/manrope' },
    scripts: {
      georgian: { family: 'FiraGO', source: 'bundled:corvanto' },
      arabic: { family: 'FiraGO', source: 'bundled:corvanto' },
      armenian: { family: 'Noto Sans Armenian', source: '@fontsource/noto-sans-armenian' },
    },
  },
  assets: {
    mark: markUrl,
    wordmark: wordmarkUrl,
    'wordmark-dark': wordmarkDarkUrl,
    splash: splashUrl,
    'splash-dark': splashDarkUrl,
  },
  receipt: { headerLines: [], footerLines: ['მადლობა! · Thank you!'] },
};

export const classicSkin: Skin = {
  id: 'classic',
  label: 'Classic',
  productName: 'Corvanto POS',
  identifier: 'com.corvanto.pos',
  updateChannel: 'corvanto-stable',
  vendor: 'Corvanto',
  radius: 'none',
  chrome: 'bevel',
  colors: {
    'brand-background': '#3A6EA5',
    light: palette('#C8C4BC #D4D0C8 #FFFFFF #000000 #404040 #808080 #0A246A #06184A #FFFFFF #3A6EA5 #2F7D4F #C89A3A #B53D3D #3A6FB5'),
    dark: palette('#262626 #383838 #141414 #FFFFFF #C8C8C8 #8A8A8A #1C4FA8 #2A62C4 #FFFFFF #6FA0E0 #2F7D4F #C89A3A #B53D3D #3A6FB5'),
  },
  fonts: {
    body: { family: 'DejaVu Sans Condensed', source: 'bundled:dejavu' },
    scripts: {
      georgian: { family: 'DejaVu Sans Condensed', source: 'bundled:dejavu' },
      arabic: { family: 'DejaVu Sans Condensed', source: 'bundled:dejavu' },
    },
  },
  assets: {},
  receipt: { headerLines: [], footerLines: ['Thank you!'] },
};

export const builtInSkins: readonly Skin[] = [corvantoSkin, classicSkin];
