// The camera wall's grid: for a number of pictures at 16:9 on a 1280 by 800 screen, the columns
// and rows that draw each picture largest.
export const WALL_WIDTH = 1280;
export const WALL_HEIGHT = 800;
const RATIO = 16 / 9;

export type WallGrid = { cols: number; rows: number; boxWidth: number; boxHeight: number };

export function wallGrid(count: number, width = WALL_WIDTH, height = WALL_HEIGHT): WallGrid {
  const n = Math.max(1, Math.floor(count));
  let best: WallGrid = { cols: 1, rows: n, boxWidth: 0, boxHeight: 0 };
  for (let cols = 1; cols <= n; cols++) {
    const rows = Math.ceil(n / cols);
    const boxWidth = Math.min(width / cols, (height / rows) * RATIO);
    // Fewer columns win a tie: the same size with fewer empty boxes at the end.
    if (boxWidth > best.boxWidth + 1e-9) best = { cols, rows, boxWidth, boxHeight: boxWidth / RATIO };
  }
  return best;
}

/** The boxes the displays tab's preview draws: a page's worth when the wall turns pages, else one
 *  per camera; labelled with the cameras' names, or numbered when the venue has none yet. */
export function wallPreviewBoxes(cameras: readonly string[], rotate: boolean, pageSizeText: string, numbered: (n: number) => string): string[] {
  const typed = pageSizeText.trim();
  const pageSize = /^\d+$/.test(typed) ? Number(typed) : 0;
  const count = rotate && pageSize > 0 ? (cameras.length > 0 ? Math.min(pageSize, cameras.length) : pageSize) : cameras.length > 0 ? cameras.length : 4;
  return Array.from({ length: count }, (_, i) => cameras[i] ?? numbered(i + 1));
}
