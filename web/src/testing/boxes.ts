// jsdom lays nothing out, so a list that draws only the rows in its box's view draws none: a page
// test gives the boxes of one class a height to draw in.
import { afterEach, beforeEach } from 'vitest';

/** For each test of the file: every element of `className` has a client height of `px`. */
export function giveBoxesHeight(className: string, px = 600): void {
  beforeEach(() => {
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get(this: HTMLElement) { return this.classList.contains(className) ? px : 0; } });
  });
  afterEach(() => {
    Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight');
  });
}

/**
 * For each test of the file: the elements of `box` are `boxPx` tall and scroll when asked to (their
 * scroll height is their first child's set height), and those of `line` are `linePx` tall: what a
 * list that draws only the lines in its box's view reads of the layout. `linePx` may size each line
 * by what it is (a heading and a row, say).
 */
export function giveScrollingBoxes(box: string, boxPx: number, line: string, linePx: number | ((line: HTMLElement) => number)): void {
  const sized = typeof linePx === 'number' ? () => linePx : linePx;
  const scrolled = new WeakMap<Element, number>();
  const names = ['clientHeight', 'offsetHeight', 'scrollHeight', 'scrollTop', 'scrollTo'];
  beforeEach(() => {
    Object.defineProperties(HTMLElement.prototype, {
      clientHeight: { configurable: true, get(this: HTMLElement) { return this.classList.contains(box) ? boxPx : 0; } },
      offsetHeight: { configurable: true, get(this: HTMLElement) { return this.classList.contains(line) ? sized(this) : 0; } },
      scrollHeight: { configurable: true, get(this: HTMLElement) { return parseFloat((this.firstElementChild as HTMLElement | null)?.style.height ?? '') || 0; } },
      scrollTop: { configurable: true, get(this: HTMLElement) { return scrolled.get(this) ?? 0; }, set(this: HTMLElement, top: number) { scrolled.set(this, top); } },
      scrollTo: {
        configurable: true,
        // As a browser does, a scroll to where the box already is fires no scroll event (a list
        // writes its offset as it mounts, which would otherwise read as the user scrolling).
        value(this: HTMLElement, options?: ScrollToOptions) {
          if (typeof options?.top !== 'number' || options.top === this.scrollTop) return;
          this.scrollTop = options.top;
          this.dispatchEvent(new Event('scroll'));
        },
      },
    });
  });
  afterEach(() => {
    for (const name of names) Reflect.deleteProperty(HTMLElement.prototype, name);
  });
}
