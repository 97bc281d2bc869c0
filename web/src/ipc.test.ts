import { afterEach, describe, expect, it } from 'vitest';

import { invokeText, observeFailures, setTransport } from './ipc';

const withShell = (reply: unknown) => {
  (globalThis as Record<string, unknown>).webkit = { messageHandlers: { corvanto: { postMessage: async () => reply } } };
};

afterEach(() => {
  delete (globalThis as Record<string, unknown>).webkit;
  setTransport(undefined);
});

describe('an answer handed on as text', () => {
  it.each([
    ['the shell\'s text keeps the value as the back end wrote it', '{"ok":true,"value":[{"b":1,"a":"x}"}]}', '[{"b":1,"a":"x}"}]'],
    ['an empty list', '{"ok":true,"value":[]}', '[]'],
    ['a stand-in\'s record is written out', { ok: true, value: [1, 2] }, '[1,2]'],
  ])('%s', async (_name, reply, text) => {
    withShell(reply);
    expect(await invokeText('report_platform_orders', { from: '2026-03-01' })).toBe(text);
  });

  it('rejects a failure with its value, and the failure observers hear it', async () => {
    withShell('{"ok":false,"value":{"code":"denied"}}');
    const heard: string[] = [];
    const stop = observeFailures((_failure, cmd) => heard.push(cmd));
    await expect(invokeText('report_platform_items')).rejects.toEqual({ code: 'denied' });
    stop();
    expect(heard).toEqual(['report_platform_items']);
  });

  it('takes a test\'s stand-in transport before the shell', async () => {
    withShell('{"ok":true,"value":"shell"}');
    setTransport(async () => ({ from: 'stand-in' }));
    expect(await invokeText('x')).toBe('{"from":"stand-in"}');
  });
});
