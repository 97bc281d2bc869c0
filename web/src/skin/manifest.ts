// The one gate for kiosk skin manifests ("skin.json"), and the colour and path tests that the
// rest of theming shares. Never throws: every malformed input yields exactly one refusal.
import { isObject, oneOf } from '../platform/guards';

export const COLOUR_TOKENS = [
  'background', 'surface', 'surface-raised', 'text', 'text-muted', 'border',
  'primary', 'primary-strong', 'primary-contrast', 'accent',
] as const;
const PICTURE_SLOTS = ['mark', 'idleBackground', 'orderingBackground', 'categoryFallback'];
const SCRIPT_FAMILIES = ['latin', 'cyrillic', 'greek', 'georgian', 'arabic', 'hebrew', 'armenian'];
const KNOWN_CONTRACTS = [1];
const MOTIONS = ['none', 'zoom-in', 'zoom-out', 'drift'] as const;

export function isSkinColour(value: unknown): value is string {
  return typeof value === 'string' && /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(value);
}

export function isSkinPath(value: unknown): value is string {
  if (typeof value !== 'string' || value.length > 200) return false;
  return value.split('/').every((segment) => segment !== '..' && /^[a-z0-9_-][a-z0-9._-]*$/.test(segment));
}

export type Font = { family: string; files: string[] };
export type ScreensaverItem =
  | { kind: 'image'; image: string; seconds: number; motion: string }
  | { kind: 'video'; video: string; videoAlt: string | null };
export type SkinManifest = {
  contract: number;
  id: string;
  name: string;
  version: string | null;
  author: string | null;
  themes: ('light' | 'dark')[];
  tokens: Record<string, Record<string, string>>;
  radius: 'none' | 'sm' | 'md' | 'lg' | null;
  assets: Record<string, string>;
  fonts: { body: Font | null; display: Font | null; scripts: Record<string, Font> };
  screensaver: { overlay: 'full' | 'minimal'; items: ScreensaverItem[] } | null;
  stylesheet: string | null;
  thumbnail: string | null;
};
export type Refusal = {
  reason: string;
  contract?: unknown;
  field?: string;
  theme?: string;
  token?: string;
  asset?: string;
  path?: string;
  font?: string;
  count?: number;
  max?: number;
  item?: number | null;
  [member: string]: unknown;
};
/** The normalised skin a manifest reads as. */
export type KioskSkin = SkinManifest;
export type Validation = { ok: true; skin: SkinManifest } | { ok: false; refusal: Refusal };

type Obj = Record<string, unknown>;

class Refused {
  constructor(readonly refusal: Refusal) {}
}
function refuse(refusal: Refusal): never {
  throw new Refused(refusal);
}

function optionalText(value: unknown, max: number): string | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  return trimmed && trimmed.length <= max ? trimmed : null;
}

function path(value: unknown): string {
  return isSkinPath(value) ? value : refuse({ reason: 'path_invalid', path: String(value) });
}

function font(value: unknown, name: string): Font {
  if (
    !isObject(value) ||
    typeof value.family !== 'string' ||
    !/^[A-Za-z0-9][A-Za-z0-9 -]{0,62}$/.test(value.family) ||
    !Array.isArray(value.files) ||
    value.files.length === 0
  ) {
    return refuse({ reason: 'font_invalid', font: name });
  }
  return { family: value.family.trim(), files: value.files.map(path) };
}

// Absent and JSON null mean the same, except where a member says otherwise.
const given = (value: unknown) => value !== undefined && value !== null;

function objectOrEmpty(value: unknown): Obj {
  if (!given(value)) return {};
  return isObject(value) ? value : refuse({ reason: 'not_a_manifest' });
}

const RADII = ['none', 'sm', 'md', 'lg'] as const;
const THEMES = ['light', 'dark'] as const;
const OVERLAYS = ['full', 'minimal'] as const;

function check(value: unknown): SkinManifest {
  if (!isObject(value)) return refuse({ reason: 'not_a_manifest' });
  const { contract, id, name } = value;
  if (typeof contract !== 'number' || !KNOWN_CONTRACTS.includes(contract)) return refuse({ reason: 'contract_unknown', contract });
  if (typeof id !== 'string' || !/^[a-z0-9][a-z0-9-]{0,63}$/.test(id)) return refuse({ reason: 'field_missing', field: 'id' });
  // The untrimmed length counts.
  if (typeof name !== 'string' || name.length > 64 || !name.trim()) return refuse({ reason: 'field_missing', field: 'name' });

  const themesIn = given(value.themes) ? value.themes : [...THEMES];
  if (!Array.isArray(themesIn) || themesIn.length === 0) return refuse({ reason: 'themes_invalid' });
  const themes: ('light' | 'dark')[] = [];
  for (const theme of themesIn) {
    if (!oneOf(THEMES, theme)) return refuse({ reason: 'themes_invalid' });
    if (!themes.includes(theme)) themes.push(theme);
  }

  const tokens: Record<string, Record<string, string>> = {};
  for (const [theme, set] of Object.entries(objectOrEmpty(value.tokens))) {
    if (!oneOf(themes, theme)) return refuse({ reason: 'theme_undeclared', theme });
    if (!isObject(set)) return refuse({ reason: 'not_a_manifest' });
    const colours: Record<string, string> = {};
    for (const [token, colour] of Object.entries(set)) {
      if (!oneOf(COLOUR_TOKENS, token)) return refuse({ reason: 'token_unknown', theme, token });
      if (!isSkinColour(colour)) return refuse({ reason: 'colour_invalid', theme, token });
      colours[token] = colour;
    }
    tokens[theme] = colours;
  }

  const radius = value.radius;
  if (given(radius) && !oneOf(RADII, radius)) return refuse({ reason: 'radius_invalid' });

  const assets: Record<string, string> = {};
  for (const [asset, where] of Object.entries(objectOrEmpty(value.assets))) {
    if (!PICTURE_SLOTS.includes(asset)) return refuse({ reason: 'asset_unknown', asset });
    assets[asset] = path(where);
  }

  const fontsIn = objectOrEmpty(value.fonts);
  const body = fontsIn.body === undefined ? null : font(fontsIn.body, 'body');
  const display = fontsIn.display === undefined ? null : font(fontsIn.display, 'display');
  const scripts: Record<string, Font> = {};
  for (const [family, entry] of Object.entries(objectOrEmpty(fontsIn.scripts))) {
    if (!SCRIPT_FAMILIES.includes(family)) return refuse({ reason: 'font_invalid', font: family });
    scripts[family] = font(entry, family);
  }
  const fileCount = [body, display, ...Object.values(scripts)].reduce((n, f) => n + (f?.files.length ?? 0), 0);
  if (fileCount > 10) return refuse({ reason: 'fonts_too_many', count: fileCount });

  let screensaver: SkinManifest['screensaver'] = null;
  const saver = value.screensaver;
  if (given(saver)) {
    if (!isObject(saver) || !Array.isArray(saver.items)) return refuse({ reason: 'screensaver_invalid', item: null });
    const overlay = given(saver.overlay) ? saver.overlay : 'full';
    if (!oneOf(OVERLAYS, overlay)) return refuse({ reason: 'screensaver_invalid', item: null });
    const entries: unknown[] = saver.items;
    if (entries.length > 20) return refuse({ reason: 'screensaver_too_long', count: entries.length, max: 20 });
    const items = entries.map((entry, index): ScreensaverItem => {
      const item = index + 1;
      if (!isObject(entry) || ('image' in entry) === ('video' in entry)) return refuse({ reason: 'screensaver_invalid', item });
      if ('image' in entry) {
        const image = path(entry.image);
        const seconds = given(entry.seconds) ? entry.seconds : 8;
        const motion = given(entry.motion) ? entry.motion : 'none';
        if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 3 || seconds > 120) {
          return refuse({ reason: 'screensaver_invalid', item });
        }
        if (!oneOf(MOTIONS, motion)) return refuse({ reason: 'screensaver_invalid', item });
        return { kind: 'image', image, seconds, motion };
      }
      return { kind: 'video', video: path(entry.video), videoAlt: given(entry.videoAlt) ? path(entry.videoAlt) : null };
    });
    screensaver = items.length ? { overlay, items } : null;
  }

  const stylesheet = given(value.stylesheet) ? path(value.stylesheet) : null;
  const thumbnail = given(value.thumbnail) ? path(value.thumbnail) : null;

  return {
    contract,
    id,
    name: name.trim(),
    version: optionalText(value.version, 32),
    author: optionalText(value.author, 64),
    themes,
    tokens,
    radius: oneOf(RADII, radius) ? radius : null,
    assets,
    fonts: { body, display, scripts },
    screensaver,
    stylesheet,
    thumbnail,
  };
}

export function readKioskSkinManifest(value: unknown): Validation {
  try {
    return { ok: true, skin: check(value) };
  } catch (thrown) {
    if (thrown instanceof Refused) return { ok: false, refusal: thrown.refusal };
    return { ok: false, refusal: { reason: 'not_a_manifest' } };
  }
}

/** The manifest as the installed list keeps it; reading it again gives the same skin. */
export function writtenManifest(skin: SkinManifest): Record<string, unknown> {
  const out: Record<string, unknown> = { contract: skin.contract, id: skin.id, name: skin.name };
  if (skin.version !== null) out.version = skin.version;
  if (skin.author !== null) out.author = skin.author;
  out.themes = [...skin.themes];
  out.tokens = Object.fromEntries(Object.entries(skin.tokens).map(([theme, colours]) => [theme, { ...colours }]));
  if (skin.radius !== null) out.radius = skin.radius;
  out.assets = { ...skin.assets };
  const fonts: Record<string, unknown> = {};
  const font = (f: Font) => ({ family: f.family, files: [...f.files] });
  if (skin.fonts.body) fonts.body = font(skin.fonts.body);
  if (skin.fonts.display) fonts.display = font(skin.fonts.display);
  if (Object.keys(skin.fonts.scripts).length) {
    fonts.scripts = Object.fromEntries(Object.entries(skin.fonts.scripts).map(([script, f]) => [script, font(f)]));
  }
  out.fonts = fonts;
  if (skin.stylesheet !== null) out.stylesheet = skin.stylesheet;
  if (skin.thumbnail !== null) out.thumbnail = skin.thumbnail;
  if (skin.screensaver) {
    out.screensaver = {
      overlay: skin.screensaver.overlay,
      items: skin.screensaver.items.map((item) =>
        item.kind === 'image'
          ? { image: item.image, seconds: item.seconds, motion: item.motion }
          : item.videoAlt === null ? { video: item.video } : { video: item.video, videoAlt: item.videoAlt },
      ),
    };
  }
  return out;
}

/** The page's colour properties each skin colour token sets, for the venue's skin and the kiosk's. */
export const SKIN_TOKEN_PROPERTIES: Readonly<Record<string, readonly string[]>> = {
  background: ['--color-app-bg', '--color-bg-base'],
  surface: ['--color-surface'],
  'surface-raised': ['--color-surface-elevated'],
  text: ['--color-fg'],
  'text-muted': ['--color-fg-muted'],
  border: ['--color-border'],
  primary: ['--color-primary'],
  'primary-strong': ['--color-secondary'],
  'primary-contrast': ['--color-primary-contrast'],
  accent: ['--color-brand-accent'],
};
