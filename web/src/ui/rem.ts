// The root's font size in pixels: the rem every layout figure scales by (the font scale the device
// chose), 16 where the page has none yet.
export function rootRem(): number {
  return parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
}
