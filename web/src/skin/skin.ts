// The skin this page wears: chosen once when the page loads, laid onto the design tokens, and
// changed only by storing the venue's choice and reloading.
import { logger } from '../logger';
import { isSkinColour, SKIN_TOKEN_PROPERTIES } from './manifest';
import { builtInSkins, corvantoSkin, type Palette, type Skin } from './skins';
import { isObject } from '../platform/guards';
import { onEvent, readSettings } from '../platform/client';

const SKIN_KEY = 'venue_skin';
const DOC_KEY = 'venue_skin_doc';
const BRAND_PICTURES = ['mark', 'wordmark', 'wordmark-dark', 'icon'];

const builtIn = (id: string) => builtInSkins.find((s) => s.id === id);

export function normaliseSkinId(text: unknown): string {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  return trimmed || 'corvanto';
}

function servedPalette(value: Record<string, unknown>, theme: 'light' | 'dark', fellBack: string[]): Palette {
  const result: Palette = {};
  const product = corvantoSkin.colors[theme];
  for (const [key, colour] of Object.entries(value)) {
    if (isSkinColour(colour)) result[key] = colour;
    else {
      fellBack.push(`${theme}.${key}`);
      if (product[key]) result[key] = product[key];
    }
  }
  return result;
}

/** A served skin document, or null when it lacks what a skin needs. */
export function readServedSkin(text: string | null | undefined): Skin | null {
  let doc: unknown;
  try {
    doc = JSON.parse(text ?? '');
  } catch {
    return null;
  }
  if (!isObject(doc) || typeof doc.id !== 'string' || !doc.id.trim()) return null;
  if (typeof doc.productName !== 'string' || !doc.productName) return null;
  const colors = doc.colors;
  if (!isObject(colors) || typeof colors['brand-background'] !== 'string') return null;
  const { light, dark } = colors;
  const complete = (set: Record<string, unknown>) => ['background', 'text', 'primary'].every((key) => typeof set[key] === 'string');
  if (!isObject(light) || !isObject(dark) || !complete(light) || !complete(dark)) return null;
  const fellBack: string[] = [];
  let brand = colors['brand-background'];
  if (!isSkinColour(brand)) {
    fellBack.push('brand-background');
    brand = corvantoSkin.colors['brand-background'] ?? '';
  }
  const skin: Skin = {
    id: doc.id,
    productName: doc.productName,
    vendor: typeof doc.vendor === 'string' ? doc.vendor : '',
    selectable: false,
    colors: {
      'brand-background': brand,
      light: servedPalette(light, 'light', fellBack),
      dark: servedPalette(dark, 'dark', fellBack),
    },
    assets: isObject(doc.assets)
      ? Object.fromEntries(Object.entries(doc.assets).filter((e): e is [string, string] => typeof e[1] === 'string'))
      : {},
  };
  if (typeof doc.label === 'string') skin.label = doc.label;
  if (doc.radius === 'none') skin.radius = 'none';
  if (doc.chrome === 'bevel') skin.chrome = 'bevel';
  if (fellBack.length) {
    const paths = fellBack.slice(0, 12).map((p) => p.slice(0, 48)).join(', ');
    logger.warn(`served skin: ${fellBack.length} colour(s) not #hex fell back to the default: ${paths}`).catch(() => undefined);
  }
  return skin;
}

function read(key: string): string | null {
  return localStorage.getItem(key);
}

/** The skin to wear, from what this device stored. */
export function chooseSkin(): Skin {
  try {
    const id = read(SKIN_KEY);
    if (id) {
      const known = builtIn(id);
      if (known) return known;
      const served = readServedSkin(read(DOC_KEY));
      if (served && served.id === id) return served;
    }
  } catch {
    // Storage that cannot be read: the product skin.
  }
  return corvantoSkin;
}

let current: Skin = typeof localStorage === 'undefined' ? corvantoSkin : chooseSkin();

export function currentSkin(): Skin {
  return current;
}

/** Tests stand for a page load. */
export function wearSkinForTest(skin: Skin): void {
  current = skin;
}

/**
 * Stores the venue's choice and reloads when the worn skin must change, but only when storage
 * reads back what was stored: storage that keeps nothing must not reload for ever.
 */
export function setVenueSkin(idText: unknown, documentText: unknown, reload: () => void = () => window.location.reload()): void {
  const text = typeof documentText === 'string' ? documentText : '';
  const served = text ? readServedSkin(text) : null;
  let wanted = typeof idText === 'string' ? idText.trim() : '';
  if (!wanted || (!builtIn(wanted) && served?.id !== wanted)) wanted = 'corvanto';
  const keep = !builtIn(wanted) && served?.id === wanted ? text : '';
  try {
    const storedId = read(SKIN_KEY) ?? 'corvanto';
    const storedDoc = read(DOC_KEY) ?? '';
    if (storedId === wanted && storedDoc === keep) return;
    localStorage.setItem(SKIN_KEY, wanted);
    if (keep) localStorage.setItem(DOC_KEY, keep);
    else localStorage.removeItem(DOC_KEY);
    if (read(SKIN_KEY) !== wanted || (read(DOC_KEY) ?? '') !== keep) return;
    const docChanged = storedDoc !== keep;
    if (current.id !== wanted || (docChanged && !builtIn(current.id))) reload();
  } catch {
    // Storage refused: the current skin stays and nothing reloads.
  }
}

/** Reads the venue's skin now and again on every configuration change. */
export function followVenueSkin(reload?: () => void): () => void {
  const apply = async () => {
    const read = await readSettings(['appearance.skin', 'appearance.skinDocument']).catch(() => null);
    // A failed read leaves the skin as it is until the next change.
    if (read === null) return;
    // The document as the engine read it is what this device keeps for its next start.
    const doc = read['appearance.skinDocument'];
    setVenueSkin(read['appearance.skin'] ?? '', doc ? JSON.stringify(doc) : '', reload);
  };
  void apply();
  return onEvent('config.updated', () => void apply(), () => void apply());
}

const RADII = ['xs', 'sm', 'md', 'lg', 'xl', '2xl', '3xl', '4xl'].map((r) => `--radius-${r}`).concat('--radius');

export function applySkinColors(dark: boolean): void {
  const root = document.documentElement;
  const colours = current.colors[dark ? 'dark' : 'light'];
  for (const [key, properties] of Object.entries(SKIN_TOKEN_PROPERTIES)) {
    const value = colours[key];
    if (value) for (const property of properties) root.style.setProperty(property, value);
  }
  if (current.radius === 'none') for (const property of RADII) root.style.setProperty(property, '0px');
  if (current.chrome === 'bevel') root.dataset.chrome = 'bevel';
}

// Built-in pictures are files of the build; a served skin's must be data URLs.
function resolvePicture(skin: Skin, key: string): string | null {
  const where = skin.assets[key];
  if (!where) return null;
  return builtIn(skin.id) || where.startsWith('data:') ? where : null;
}

export function productPicture(key: string): string | null {
  return resolvePicture(corvantoSkin, key);
}

/** The current skin's picture; a skin with a brand of its own never borrows the product's. */
export function skinPicture(key: string): string | null {
  const own = resolvePicture(current, key);
  if (own) return own;
  if (BRAND_PICTURES.some((k) => current.assets[k])) return null;
  return productPicture(key);
}

export const selectableSkins: readonly string[] = builtInSkins.filter((s) => s.selectable !== false).map((s) => s.id);

export function skinLabel(id: string): string {
  const known = builtIn(id);
  if (known) return known.label ?? id;
  if (id === current.id) return current.label ?? id;
  return id;
}

export function updateChannel(): string {
  return corvantoSkin.updateChannel ?? 'corvanto-stable';
}
