import { describe, expect, it } from 'vitest';

import { deliver, emitTo, listen, once } from './events';
import { setTransport } from './ipc';

describe('events', () => {
  it('reaches the listeners of its name until they stop listening', () => {
    const seen: unknown[] = [];
    const stop = listen('corvanto://event', (p) => seen.push(p));
    once('corvanto://event', (p) => seen.push(['once', p]));
    listen('corvanto://status', () => seen.push('wrong name'));
    // A kind no listener of the page follows: the page's test files share their modules, and a
    // real kind would reach what an earlier file left listening.
    deliver('corvanto://event', { type: 'test.ping' });
    deliver('corvanto://event', 2);
    stop();
    deliver('corvanto://event', 3);
    expect(seen).toEqual([{ type: 'test.ping' }, ['once', { type: 'test.ping' }], 2]);
  });

  it('goes out through the shell to one window by label', async () => {
    const sent: unknown[] = [];
    setTransport(async (cmd, args) => void sent.push([cmd, args]));
    await emitTo('kds', 'corvanto://prefs-saved', { at: 1 });
    expect(sent).toEqual([['plugin:event|emit_to', { target: 'kds', event: 'corvanto://prefs-saved', payload: { at: 1 } }]]);
    setTransport(undefined);
  });
});
