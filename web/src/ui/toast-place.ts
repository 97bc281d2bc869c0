// Where the corner's notices go: the spot nearest the window's foot-end corner that lies over no
// control, so a notice never hides the Save it reports on, the row it announces, or the field
// being typed into. A window with no such spot gets the spot over the fewest controls, and the
// notice lets taps through to what it covers (see Toasts).

export type Box = { left: number; top: number; width: number; height: number };
export type Spot = { left: number; top: number; clear: boolean };

const MARGIN = 16;
const STEP = 16;
// Room kept between a notice and a control, so the two never read as one.
const GAP = 8;

const overlap = (a: Box, b: Box) =>
  Math.max(0, Math.min(a.left + a.width, b.left + b.width) - Math.max(a.left, b.left)) *
  Math.max(0, Math.min(a.top + a.height, b.top + b.height) - Math.max(a.top, b.top));

/** Positions along one axis from the preferred edge inwards, the far edge included. */
function positions(span: number, size: number, fromEnd: boolean): number[] {
  const last = Math.max(MARGIN, span - MARGIN - size);
  const out: number[] = [];
  for (let at = 0; MARGIN + at <= last; at += STEP) out.push(fromEnd ? last - at : MARGIN + at);
  const far = fromEnd ? MARGIN : last;
  if (!out.includes(far)) out.push(far);
  return out;
}

/** `rtl` puts the preferred corner at the foot's left, where the inline end is. */
export function placeNotices(size: { width: number; height: number }, view: { width: number; height: number }, controls: readonly Box[], rtl = false): Spot {
  const xs = positions(view.width, size.width, !rtl);
  const ys = positions(view.height, size.height, true);
  const wide = size.width + 2 * GAP;
  const tall = size.height + 2 * GAP;
  // Nearest the corner first: a notice drifts up and inwards only as far as it has to.
  let clear: { left: number; top: number; away: number } | null = null;
  let best = { left: xs[0] ?? MARGIN, top: ys[0] ?? MARGIN, covered: Infinity, away: Infinity };
  for (const [i, top] of ys.entries()) {
    // Only the controls in this band of the window can lie under a notice at this height.
    const band = controls.filter((c) => c.top < top - GAP + tall && top - GAP < c.top + c.height);
    for (const [j, left] of xs.entries()) {
      const away = i * i + j * j;
      if (clear !== null && clear.away <= away) continue;
      const box = { left: left - GAP, top: top - GAP, width: wide, height: tall };
      let covered = 0;
      for (const control of band) covered += overlap(box, control);
      if (covered === 0) clear = { left, top, away };
      else if (covered < best.covered || (covered === best.covered && away < best.away)) best = { left, top, covered, away };
    }
  }
  return clear !== null ? { left: clear.left, top: clear.top, clear: true } : { left: best.left, top: best.top, clear: false };
}
