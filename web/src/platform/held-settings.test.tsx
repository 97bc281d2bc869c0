// Settings held for every piece that follows them: one read while any is mounted, none for a piece
// that mounts meanwhile, one for all after a change, and a fresh start once none is mounted.
import { act } from 'react';
import { afterEach, expect, it } from 'vitest';

import { deliver } from '../events';
import { setTransport } from '../ipc';
import { installStandIn } from '../testing/bridge';
import { mount, settle, type Mounted } from '../testing/dom';
import { readSettings } from './client';
import { heldVenueSettings } from './held-settings';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  setTransport(undefined);
});

// The stored tip setting, each read of it held until the test lets it through (the files of a
// worker share one page, so another file's piece may read other settings meanwhile).
const KEY = 'payments.tips';
const ours = (args: Record<string, unknown>) => Array.isArray(args.keys) && args.keys.length === 1 && args.keys[0] === KEY;
function venue() {
  const pending: ((value: unknown) => void)[] = [];
  const bridge = installStandIn({ read_settings: (args) => (ours(args) ? new Promise((resolve) => pending.push(resolve)) : {}) });
  const answer = async (index: number, tips: string) => {
    await act(async () => pending[index]!({ [KEY]: tips }));
    await settle();
  };
  return { reads: () => bridge.callsOf('read_settings').filter(ours).length, answer };
}
const last = (values: string[] | undefined) => values?.[values.length - 1];

const useTips = heldVenueSettings(async () => String((await readSettings([KEY]))[KEY]), 'none');
// Every value each piece drew, in order.
const drawn: Record<string, string[]> = {};
function Piece({ name }: { name: string }) {
  const [tips] = useTips();
  (drawn[name] ??= []).push(tips);
  return null;
}
const pieces = (names: string[]) => <>{names.map((name) => <Piece key={name} name={name} />)}</>;
const config = () => act(async () => deliver('corvanto://event', { eventId: 'e1', type: 'config.updated', payload: {} }));

it('reads once for every piece mounted, draws a piece mounting meanwhile with the held value at once, and reads once for all on a change', async () => {
  const stored = venue();
  view = await mount(pieces(['panel', 'actions']));
  await settle();
  expect(stored.reads()).toBe(1);
  await stored.answer(0, 'ask');
  expect([last(drawn.panel), last(drawn.actions)]).toEqual(['ask', 'ask']);

  // The payments' rows as the order is paid: their first render has the value, and nothing is asked.
  await view.rerender(pieces(['panel', 'actions', 'rows']));
  await settle();
  expect(drawn.rows).toEqual(['ask']);
  expect(stored.reads()).toBe(1);

  await config();
  await settle();
  expect(stored.reads()).toBe(2);
  await stored.answer(1, 'off');
  expect([last(drawn.panel), last(drawn.actions), last(drawn.rows)]).toEqual(['off', 'off', 'off']);
});

it('starts again from the defaults and reads once no piece is mounted, and never draws an older read over a newer one', async () => {
  const stored = venue();
  view = await mount(pieces(['a']));
  await settle();
  await stored.answer(0, 'ask');
  await view.unmount();
  // A change made while nothing follows the value: the next mount must not draw the old one.
  view = await mount(pieces(['b']));
  await settle();
  expect(drawn.b).toEqual(['none']);
  expect(stored.reads()).toBe(2);

  await config();
  await settle();
  await stored.answer(2, 'on');
  await stored.answer(1, 'stale');
  expect(last(drawn.b)).toBe('on');
});
