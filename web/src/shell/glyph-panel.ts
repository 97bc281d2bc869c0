// Where a rail glyph's panel opens: drawn in the shell's layer, beside the rail.
import type { CSSProperties } from 'react';

/** The panel's place: beside the rail, its foot level with the glyph's. The rail scrolls, so a
 *  panel inside it would be cut at its edge. */
export function besideRail(glyph: HTMLElement): CSSProperties {
  const at = glyph.getBoundingClientRect();
  const rtl = getComputedStyle(glyph).direction === 'rtl';
  const edge = rtl ? window.innerWidth - at.left : at.right;
  return { insetInlineStart: edge + 8, bottom: Math.max(8, window.innerHeight - at.bottom), maxWidth: `calc(100vw - ${edge + 16}px)` };
}
