// How many allergen chips and label glyphs a card's footer shows: all of them while few, else as
// many as its width takes, with the rest summed up as "+n".
export const LABEL_GLYPHS: Record<string, string> = {
  spicy: '🌶', spicy_mild: '🌶', spicy_medium: '🌶🌶', spicy_hot: '🌶🌶🌶', vegetarian: '🍃', vegan: '🌱', gluten_free: '🚫🌾',
  lactose_free: '🚫🍼', halal: 'حلال', kosher: 'Ⓚ', alcohol: '🍷', children: '🧒', new: '✨', signature: '⭐', bulky: '📦',
  donation: '❤', energy: '⚡', medical: '💊', tobacco: '🚬', adult: '🔞',
};

export type Footer = { priceText: string; scaleText: string | null; age: boolean; allergens: number; glyphs: string[] };
export type Shown = { chips: number; glyphs: number };
/** The set to show in cards at least `minRem` wide, and the narrow set below that. */
export type Fit = { full: Shown; narrow: Shown; minRem: number };

const chars = (text: string) => [...text].length;

function blockWidth(widths: number[], shown: number): number {
  const kept = widths.slice(0, shown);
  if (kept.length === 0) return 0;
  const more = widths.length > kept.length ? 1.125 : 0;
  return kept.reduce((a, b) => a + b, 0) + 0.125 * (kept.length - 1) + more;
}

/** The em the footer needs to show that many chips and glyphs. */
export function footerNeed(footer: Footer, shown: Shown): number {
  const blocks = [chars(footer.priceText) * 0.5 + 1 + (footer.scaleText !== null ? 1.75 + chars(footer.scaleText) * 0.5 : 0)];
  if (footer.age) blocks.push(2.75);
  const chips = blockWidth(Array(footer.allergens).fill(1.5), shown.chips);
  if (chips > 0) blocks.push(chips);
  const glyphs = blockWidth(footer.glyphs.map((g) => chars(g) * 1.1), shown.glyphs);
  if (glyphs > 0) blocks.push(glyphs);
  return blocks.reduce((a, b) => a + b, 0) + 0.5 * (blocks.length - 1) + 0.5;
}

const ALL: Shown = { chips: Infinity, glyphs: Infinity };
const NARROW: Shown = { chips: 1, glyphs: 1 };

export function cardFit(footer: Footer): Fit {
  if (footer.allergens <= 1 && footer.glyphs.length <= 1) return { full: ALL, narrow: ALL, minRem: 0 };
  const full: Shown = { chips: footer.age ? 2 : 3, glyphs: 3 };
  const need = Math.ceil(footerNeed(footer, full));
  if (need <= 6) return { full, narrow: full, minRem: 0 };
  if (need > 24) return { full: NARROW, narrow: NARROW, minRem: 0 };
  return { full, narrow: NARROW, minRem: need };
}

/** The set a card of that width shows. */
export const shownAt = (fit: Fit, widthRem: number): Shown => (widthRem >= fit.minRem ? fit.full : fit.narrow);
