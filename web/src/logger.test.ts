import { afterEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from './ipc';
import { callerLocation, errorText, logger, reportFailedResult, reportReadFailure, toLogJson } from './logger';

afterEach(() => vi.restoreAllMocks());

describe('logger', () => {
  it('echoes warnings and errors to the console and sends every level to the log plug-in', async () => {
    const sent: Array<[string, Record<string, unknown>]> = [];
    setTransport(async (cmd, args) => void sent.push([cmd, args]));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await logger.trace('t');
    await logger.info('i');
    await logger.warn('x');
    await logger.error('e');
    expect(warn).toHaveBeenCalledWith('[WARN] x');
    expect(error).toHaveBeenCalledWith('[ERROR] e');
    expect(sent.map(([cmd, args]) => [cmd, args.level, args.message])).toEqual([
      ['plugin:log|log', 1, 't'],
      ['plugin:log|log', 3, 'i'],
      ['plugin:log|log', 4, 'x'],
      ['plugin:log|log', 5, 'e'],
    ]);
  });

  it('fails when the plug-in call fails, but a read-failure line swallows it', async () => {
    setTransport(async () => Promise.reject('gone'));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await expect(logger.error('e')).rejects.toBe('gone');
    expect(() => reportReadFailure('preferences', 'broken')).not.toThrow();
  });

  it('reads the caller from both stack formats', () => {
    const webkit = ['write@corvanto://localhost/assets/logger.js:10:5', 'info@corvanto://localhost/assets/logger.js:20:3',
      '@[native code]', 'load@corvanto://localhost/assets/index.js:7:9'].join('\n');
    expect(callerLocation(webkit, 2)).toBe('load@corvanto://localhost/assets/index.js:7:9');
    const v8 = ['Error', '    at write (logger.ts:1:2)', '    at Object.info (logger.ts:3:4)',
      '    at file.ts:5:6'].join('\n');
    expect(callerLocation(v8, 1)).toBe('Object.info@logger.ts:3:4');
    expect(callerLocation(v8, 2)).toBe('<anonymous>@file.ts:5:6');
    expect(callerLocation('nothing here', 0)).toBeUndefined();
  });
});

describe('error rendering', () => {
  it('renders JSON, or plain text where JSON cannot hold the value', () => {
    const cycle: Record<string, unknown> = { a: 1 };
    cycle.self = cycle;
    expect(toLogJson({ a: [1] })).toBe('{\n  "a": [\n    1\n  ]\n}');
    expect(toLogJson(cycle)).toBe('[object Object]');
  });

  it('takes the message of errors and message-bearing objects', () => {
    expect(errorText(new Error('boom'))).toBe('boom');
    expect(errorText({ kind: 'internal', message: 'internal error' })).toBe('internal error');
    expect(errorText({ message: 5 })).toBe('[object Object]');
    expect(errorText(5)).toBe('5');
    expect(errorText('Command x not found')).toBe('Command x not found');
  });
});

describe('failed command results', () => {
  it('report the first failure among the results, or nothing when all succeeded', async () => {
    const lines: string[] = [];
    setTransport(async (_cmd, args) => void lines.push(String(args.message)));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const ok = { status: 'ok' as const, data: 1 };
    expect(reportFailedResult('email settings', [ok, ok])).toBeNull();
    const refused = {
      status: 'error' as const,
      error: { kind: 'rejected', rejection: { code: 'FORBIDDEN', message: 'changing it needs someone who may settings.write' } },
    };
    const internal = { status: 'error' as const, error: { kind: 'internal', message: 'internal error' } };
    expect(reportFailedResult('b2b settings', [ok, refused, internal])).toBe(
      'changing it needs someone who may settings.write',
    );
    expect(reportFailedResult('intake facts', internal)).toBe('internal error');
    expect(reportFailedResult('display settings', { status: 'error', error: 'Command x not found' })).toBe(
      'Command x not found',
    );
    await new Promise((r) => setTimeout(r, 0));
    expect(lines).toEqual([
      '[read failed] b2b settings: changing it needs someone who may settings.write',
      '[read failed] intake facts: internal error',
      '[read failed] display settings: Command x not found',
    ]);
  });
});
