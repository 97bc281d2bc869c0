import { describe, expect, it } from 'vitest';

import { useLoader } from './loader';
import { mount, settle } from './testing/dom';

function Counter({ reads, id }: { reads: string[]; id: string }) {
  // An inline read: a new function on every render.
  const state = useLoader(
    async () => {
      reads.push(id);
      return id;
    },
    'counter',
    [id],
  );
  return <p>{state.data ?? '…'}</p>;
}

describe('useLoader in a component', () => {
  it('reads once for an inline read, and again only when an input changes', async () => {
    const reads: string[] = [];
    const view = await mount(<Counter reads={reads} id="a" />);
    await settle();
    await view.rerender(<Counter reads={reads} id="a" />);
    await settle();
    expect(view.container.textContent).toBe('a');
    await view.rerender(<Counter reads={reads} id="b" />);
    await settle();
    expect(view.container.textContent).toBe('b');
    expect(reads).toEqual(['a', 'b']);
    await view.unmount();
  });
});
