// The look a kiosk screen wears: the built-in skin (checked by the one manifest gate when this
// module loads, as any installed skin is), its colours and radius as the design system's custom
// properties, its fonts, and the screensaver slides it brings.
import breatheMp4 from '../assets/kiosk/breathe.mp4';
import breatheWebm from '../assets/kiosk/breathe.webm';
import { kioskSkinFontPrefix as prefixOf, scopeKioskSkinStylesheet } from './skins/stylesheet';
import { SKIN_TOKEN_PROPERTIES, readKioskSkinManifest, type SkinManifest } from '../skin/manifest';
import { BUILT_IN_STYLESHEET } from './built-in-css';
import { PAUSE_SVG, TABLE_SVG } from './built-in-pictures';

export type KioskSkinLook = {
  skin: SkinManifest;
  hash: string | null;
  files: Record<string, string>;
  state: 'worn' | 'missing' | 'fetching';
  rule: string | null;
  css: string | null;
};

const BUILT_IN_MANIFEST = {
  contract: 1,
  id: 'corvanto',
  name: 'Corvanto Kiosk Skin',
  version: '1.2.0',
  author: 'Corvanto',
  themes: ['light', 'dark'],
  radius: 'md',
  stylesheet: 'skin.css',
  tokens: {
    light: {
      background: '#F7F4EE', surface: '#FCFAF6', 'surface-raised': '#FFFFFF', text: '#2A2E2B', 'text-muted': '#5F625E',
      border: '#E4DACB', primary: '#9A5E43', 'primary-strong': '#85503A', 'primary-contrast': '#F7F4EE', accent: '#B97B5A',
    },
    dark: {
      background: '#1F2220', surface: '#2A2E2B', 'surface-raised': '#353A37', text: '#F7F4EE', 'text-muted': '#B3B0A8',
      border: '#3F4441', primary: '#D6A287', 'primary-strong': '#CF9678', 'primary-contrast': '#2A2E2B', accent: '#B97B5A',
    },
  },
  screensaver: {
    overlay: 'full',
    items: [
      { image: 'media/table.svg', seconds: 8, motion: 'zoom-in' },
      { video: 'media/breathe.mp4', videoAlt: 'media/breathe.webm' },
      { image: 'media/pause.svg', seconds: 8, motion: 'drift' },
    ],
  },
};

function checked(): SkinManifest {
  const validation = readKioskSkinManifest(BUILT_IN_MANIFEST);
  if (!validation.ok) throw new Error(`the bundled kiosk skin does not read: ${validation.refusal.reason}`);
  return validation.skin;
}

export const builtInKioskSkin: SkinManifest = checked();

function scopedBuiltInCss(): string {
  const scoped = scopeKioskSkinStylesheet(BUILT_IN_STYLESHEET, builtInKioskSkin.id);
  if (!scoped.ok) throw new Error(`the bundled kiosk stylesheet does not read: ${JSON.stringify(scoped.refusals)}`);
  return scoped.css.text;
}

export const builtInLook: KioskSkinLook = Object.freeze({
  skin: builtInKioskSkin,
  hash: null,
  files: { 'media/table.svg': TABLE_SVG, 'media/pause.svg': PAUSE_SVG },
  state: 'worn',
  rule: null,
  css: scopedBuiltInCss(),
});

let withFilms: Promise<KioskSkinLook> | null = null;

/** The built-in look with its films as object URLs, made once per page; a film that cannot be fetched is left out. */
export function builtInLookWithFilms(): Promise<KioskSkinLook> {
  withFilms ??= (async () => {
    const files = { ...builtInLook.files };
    await Promise.all(
      [['media/breathe.mp4', breatheMp4, 'video/mp4'], ['media/breathe.webm', breatheWebm, 'video/webm']].map(async ([path, url, type]) => {
        try {
          const bytes = await (await fetch(url!)).arrayBuffer();
          files[path!] = URL.createObjectURL(new Blob([bytes], { type }));
        } catch {
          // Left out: the screensaver plays the pictures only.
        }
      }),
    );
    return { ...builtInLook, files };
  })();
  return withFilms;
}

const RADIUS_FACTOR = { none: 0, sm: 0.5, md: 1, lg: 1.5 } as const;
const RADII: [string, number][] = [
  ['--radius-xs', 0.125], ['--radius-sm', 0.25], ['--radius-md', 0.375], ['--radius-lg', 0.5],
  ['--radius-xl', 0.75], ['--radius-2xl', 1], ['--radius-3xl', 1.5], ['--radius-4xl', 2],
];
export const DEFAULT_FONT_STACK = '"Manrope", "Firago", "Noto Sans Armenian", sans-serif';

export function skinThemeFor(skin: SkinManifest, dark: boolean): 'light' | 'dark' {
  const wanted = dark ? 'dark' : 'light';
  return skin.themes.includes(wanted) ? wanted : (skin.themes[0] ?? 'light');
}

export function skinCssVariables(skin: SkinManifest, base: SkinManifest, dark: boolean): Record<string, string> {
  const theme = skinThemeFor(skin, dark);
  const out: Record<string, string> = {};
  for (const [token, properties] of Object.entries(SKIN_TOKEN_PROPERTIES)) {
    const colour = skin.tokens[theme]?.[token] ?? base.tokens[theme]?.[token];
    if (colour) for (const p of properties) out[p] = colour;
  }
  out['--font-sans'] = DEFAULT_FONT_STACK;
  const factor = RADIUS_FACTOR[skin.radius ?? base.radius ?? 'md'];
  for (const [property, rem] of RADII) out[property] = `${rem * factor}rem`;
  return out;
}

const SCRIPTS: [string[], string][] = [
  [['ka'], 'georgian'], [['ar', 'fa', 'ur'], 'arabic'], [['he'], 'hebrew'], [['hy'], 'armenian'], [['el'], 'greek'],
  [['ru', 'uk', 'bg', 'sr', 'mk', 'be', 'kk'], 'cyrillic'],
];

export function scriptForLanguage(language: string): string {
  const code = (language.split('-')[0] ?? '').toLowerCase();
  return SCRIPTS.find(([codes]) => codes.includes(code))?.[1] ?? 'latin';
}

export const kioskSkinFontPrefix = (skin: SkinManifest) => prefixOf(skin.id);

/** The skin's @font-face rules for the files the look holds, and the stacks they make. */
export function skinFontFaces(look: KioskSkinLook): { css: string; body: string; display: string | null } {
  const { skin, files } = look;
  const prefix = kioskSkinFontPrefix(skin);
  const rules: string[] = [];
  const family = (f: { family: string; files: string[] }) => {
    const name = `${prefix}${f.family}`;
    for (const file of f.files) {
      const url = files[file];
      if (url) rules.push(`@font-face{font-family:"${name}";src:url("${url}") format("woff2");font-display:swap;}`);
    }
    return `"${name}"`;
  };
  const body = skin.fonts.body ? [family(skin.fonts.body)] : [];
  const scripts = Object.values(skin.fonts.scripts).map(family);
  const bodyStack = [...body, ...scripts, DEFAULT_FONT_STACK].join(', ');
  const display = skin.fonts.display ? `${family(skin.fonts.display)}, ${bodyStack}` : null;
  return { css: rules.join('\n'), body: bodyStack, display };
}

export type Slide = { kind: 'image'; url: string; seconds: number; motion: string } | { kind: 'film'; sources: { url: string; type: string }[] };

/** The look's screensaver as slides: items whose files the look lacks are left out. */
export function screensaverSlides(look: KioskSkinLook): Slide[] {
  return (look.skin.screensaver?.items ?? []).flatMap((item): Slide[] => {
    if (item.kind === 'image') {
      const url = look.files[item.image];
      return url ? [{ kind: 'image', url, seconds: item.seconds, motion: item.motion }] : [];
    }
    const sources = [item.video, item.videoAlt].flatMap((path) => {
      const url = path ? look.files[path] : undefined;
      return url && path ? [{ url, type: path.endsWith('.webm') ? 'video/webm' : 'video/mp4' }] : [];
    });
    return sources.length ? [{ kind: 'film', sources }] : [];
  });
}

/** The URL of each picture slot the skin fills. */
export function slotUrls(look: KioskSkinLook): Partial<Record<'mark' | 'idleBackground' | 'orderingBackground' | 'categoryFallback', string>> {
  const out: Record<string, string> = {};
  for (const [slot, path] of Object.entries(look.skin.assets)) if (look.files[path]) out[slot] = look.files[path]!;
  return out;
}
