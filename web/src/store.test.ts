import { beforeEach, describe, expect, it, vi } from 'vitest';

import { setTransport } from './ipc';
import { store } from './store';

// The shell's store plug-in over one in-memory object; `broken` makes every call fail.
let saved: Record<string, unknown>;
let pending: Record<string, unknown>;
let broken: unknown;
let logged: string[];

beforeEach(() => {
  saved = {};
  pending = {};
  broken = undefined;
  logged = [];
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  setTransport(async (cmd, args) => {
    if (cmd === 'plugin:log|log') return void logged.push(String(args.message));
    if (broken !== undefined) throw broken;
    expect(args.path).toBe('pos-storage.json');
    const key = String(args.key);
    switch (cmd) {
      case 'plugin:store|get':
        return key in pending ? pending[key] : null;
      case 'plugin:store|set':
        pending[key] = args.value;
        return null;
      case 'plugin:store|delete': {
        const had = key in pending;
        delete pending[key];
        return had;
      }
      case 'plugin:store|save':
        saved = { ...pending };
        return null;
    }
    throw `Command ${cmd} not found`;
  });
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('store', () => {
  it('reads falsy values as nothing through getItem and as stored through readItem', async () => {
    for (const value of [false, 0, '', null]) {
      await store.setItem('k', value);
      expect(await store.getItem('k')).toBeUndefined();
      expect(await store.readItem('k')).toBe(value === null ? undefined : value);
    }
    await store.setItem('k', { a: 1 });
    expect(await store.getItem('k')).toEqual({ a: 1 });
  });

  it('has the file saved before a write completes, and removes absent keys quietly', async () => {
    await store.setItem('active_staff_id', 's-1');
    expect(saved).toEqual({ active_staff_id: 's-1' });
    await store.removeItem('never_there');
    await store.removeItem('active_staff_id');
    expect(saved).toEqual({});
    expect(logged).toEqual([]);
  });

  it('turns failures into one error line, except for readItem', async () => {
    broken = { kind: 'internal', message: 'disk full' };
    expect(await store.getItem('a')).toBeUndefined();
    await store.setItem('b', 1);
    await store.removeItem('c');
    await expect(store.readItem('d')).rejects.toEqual(broken);
    await store.setRecord('e', { a: 1 });
    await settle();
    const rendered = JSON.stringify(broken, null, 2);
    expect(logged).toEqual([
      `Failed to get item "a" from storage: ${rendered}`,
      `Failed to set item "b" in storage: ${rendered}`,
      `Failed to remove item "c" from storage: ${rendered}`,
      `Failed to set item "e" in storage: ${rendered}`,
    ]);
  });

  it('sends the save right behind the write, and completes only when the shell has answered both', async () => {
    for (const [write, sent] of [
      [() => store.setItem('k', 1), 'plugin:store|set'],
      [() => store.setRecord('k', { a: 1 }), 'plugin:store|set'],
      [() => store.removeItem('k'), 'plugin:store|delete'],
    ] as const) {
      for (const failing of [null, 'plugin:store|save']) {
        // Each call is answered only when the test says so, as a shell busy elsewhere would.
        const calls: { cmd: string; answer: () => void }[] = [];
        setTransport((cmd) =>
          cmd === 'plugin:log|log'
            ? Promise.resolve(void logged.push(cmd))
            : new Promise((resolve, reject) => calls.push({ cmd, answer: () => (cmd === failing ? reject('disk full') : resolve(null)) })),
        );
        logged = [];
        let done = false;
        const writing = write().then(() => (done = true));
        await settle();
        expect(calls.map((c) => c.cmd)).toEqual([sent, 'plugin:store|save']);
        calls[0]!.answer();
        await settle();
        expect(done).toBe(false);
        calls[1]!.answer();
        await writing;
        expect(logged).toEqual(failing ? ['plugin:log|log'] : []);
      }
    }
  });

  it('hands a record to the shell as it is, saved before the write completes', async () => {
    const record = { state: { 'esl/L1': { code: 'L1' } }, lastTickAt: '2026-12-30T09:00:00Z' };
    await store.setRecord('shelf_label_loop', record);
    expect(pending.shelf_label_loop).toBe(record);
    expect(saved).toEqual({ shelf_label_loop: record });
    // setItem copies first, so a value the page changes afterwards is not the one handed over.
    await store.setItem('copied', record);
    expect(pending.copied).not.toBe(record);
  });
});
