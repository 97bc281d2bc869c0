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
