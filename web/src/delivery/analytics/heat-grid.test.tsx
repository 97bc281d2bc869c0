import { act } from 'react';
import { describe, expect, it } from 'vitest';

import { mount } from '../../testing/dom';
import { HeatGrid } from './cards';

// Sunday first; at 11:00 Monday is the peak and Tuesday a quarter of it, at 12:00 Tuesday was not
// in the range; every other cell had nothing.
const cells = Array.from({ length: 7 }, () => Array.from({ length: 24 }, (): number | null => 0));
cells[0]![11] = 4;
cells[1]![11] = 1;
cells[1]![12] = null;
const DAYS = [6, 0, 1, 2, 3, 4, 5];

async function grid() {
  const view = await mount(<HeatGrid grid={{ platform: 'wolt', cells, peak: null }} hours={[11, 12]} max={4} days={DAYS} />);
  return view.container.querySelector('svg')!;
}

describe('the arrivals heat grid', () => {
  it('draws each cell in its shade, its labels in the week\'s order, and describes every value', async () => {
    const svg = await grid();
    const runs = (shade: string) => (svg.querySelector(`path.${shade}`)?.getAttribute('d')?.match(/M/g) ?? []).length;
    expect([runs('analytics-shade-4'), runs('analytics-shade-1'), runs('analytics-heat--none'), runs('analytics-heat--zero')]).toEqual([1, 1, 1, 11]);
    expect([...svg.querySelectorAll('text')].map((t) => t.textContent)).toEqual(['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', '11:00', '12:00']);
    expect(svg.querySelector('desc')!.textContent).toBe(
      '11:00: Sun 0.0, Mon 4.0, Tue 1.0, Wed 0.0, Thu 0.0, Fri 0.0, Sat 0.0\n12:00: Sun 0.0, Mon 0.0, Wed 0.0, Thu 0.0, Fri 0.0, Sat 0.0');
  });

  it('gives the value of the cell under the pointer as its tooltip, none over a label or a day not in the range', async () => {
    const svg = await grid();
    const [width, height] = svg.getAttribute('viewBox')!.split(' ').slice(2).map(Number) as [number, number];
    svg.getBoundingClientRect = () => ({ left: 0, top: 0, width, height }) as DOMRect;
    const cell = (column: number, row: number) => [46 + 2 + column * 34 + 16, 20 + 2 + row * 20 + 9];
    const over = async ([x, y]: number[]) => {
      await act(async () => svg.dispatchEvent(new MouseEvent('pointermove', { bubbles: true, clientX: x, clientY: y })));
      return svg.querySelector('title')?.textContent ?? null;
    };
    expect(await over(cell(2, 0))).toBe('1.0');
    expect(await over(cell(1, 0))).toBe('4.0');
    expect(await over(cell(1, 1))).toBe('0.0');
    expect(await over(cell(2, 1))).toBeNull();
    expect(await over([10, 30])).toBeNull();
  });
});
