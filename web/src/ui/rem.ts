// The root's font size in pixels: the rem every layout figure scales by (the font scale the device
// chose), 16 where the page has none yet.
export function rootRem(): number {
  return parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
}

// What a box's height as last laid out holds for: the window's size and the font scale. A list that
// remembers its heights keys them by this, so that a later opening at the same size draws at once.
export function laidOutAt(rem: number = rootRem()): string {
  return `${window.innerWidth}x${window.innerHeight} ${rem}`;
}
