import { describe, expect, it, vi } from 'vitest';

import { crashLine, describeThrown, reportUncaught } from './crash';
import { setTransport } from './ipc';

describe('describeThrown', () => {
  it('normalises whatever was thrown', () => {
    const error = new Error('boom');
    expect(describeThrown(error)).toEqual({ message: 'boom', stack: error.stack, componentStack: null });
    expect(describeThrown(new TypeError('')).message).toBe('TypeError');
    expect(describeThrown('')).toEqual({ message: null, stack: null, componentStack: null });
    expect(describeThrown({ code: 1 }, 'at App').message).toBe('{"code":1}');
    expect(describeThrown(undefined).message).toBeNull();
  });

  it('writes the crash line with the scope first', () => {
    expect(crashLine('root', { message: null, stack: null, componentStack: null })).toBe(
      '[crash:root] (nothing thrown carried a message)',
    );
    expect(crashLine('service:printing', { message: 'm', stack: 's', componentStack: 'c' })).toBe(
      '[crash:service:printing] m\ns\nc',
    );
  });
});

describe('reportUncaught', () => {
  it('logs at most fifty faults in a page', async () => {
    const messages: string[] = [];
    setTransport(async (_cmd, args) => void messages.push(String(args.message)));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    for (let i = 0; i < 60; i++) reportUncaught('unhandledrejection', `fault ${i}`);
    await new Promise((r) => setTimeout(r, 0));
    expect(messages.length).toBe(50);
    expect(messages[0]).toBe('[unhandledrejection] fault 0');
  });
});
