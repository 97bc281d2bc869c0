import { describe, expect, it } from 'vitest';

import { mount, settle } from '../../testing/dom';
import type { DateRange } from './ranges';
import { useRangeRead, type Span } from './range-read';

function Shown({ range, read }: { range: DateRange; read: (span: Span) => Promise<string> }) {
  return <p>{useRangeRead(range, read) ?? '…'}</p>;
}

const week = (from: string, to?: string): DateRange => (to === undefined ? { preset: 'custom', from } : { preset: 'custom', from, to });

describe("a report's range read", () => {
  it('reads each whole range once, and drops the answer of a range already left', async () => {
    const asked: string[] = [];
    const answers = new Map<string, (text: string) => void>();
    const read = (span: Span) => {
      asked.push(`${span.from}..${span.to}`);
      return new Promise<string>((resolve) => answers.set(span.from, resolve));
    };
    const view = await mount(<Shown range={week('2026-01-05')} read={read} />);
    expect(asked).toEqual([]); // a range with no end reads nothing
    await view.rerender(<Shown range={week('2026-01-05', '2026-01-11')} read={read} />);
    await view.rerender(<Shown range={week('2026-01-12', '2026-01-18')} read={read} />);
    await view.rerender(<Shown range={week('2026-01-12', '2026-01-18')} read={(span) => read(span)} />);
    expect(asked).toEqual(['2026-01-05..2026-01-11', '2026-01-12..2026-01-18']);
    answers.get('2026-01-12')!('second week');
    await settle();
    answers.get('2026-01-05')!('first week');
    await settle();
    expect(view.container.textContent).toBe('second week');
    await view.unmount();
  });
});
