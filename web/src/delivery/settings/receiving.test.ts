import { describe, expect, it } from 'vitest';

import { DEFAULT_CHIMES } from '../../intake/chimes';
import { chimesOf, receivingForm, receivingWrite, typedNumber, type ReceivingForm } from './receiving';

const form = (over: Partial<ReceivingForm> = {}): ReceivingForm => ({
  autoAccept: false, prep: '15', listings: {}, acceptWindow: '8', byPlatform: {}, notCollected: '60', chimes: { ...DEFAULT_CHIMES }, ...over,
});
const written = (f: ReceivingForm): Record<string, unknown> => {
  const entries: Record<string, unknown> = Object.fromEntries(receivingWrite(f));
  return { ...entries, notCollected: entries['intake.notCollectedAfterMinutes'] };
};

describe('saving the receiving settings', () => {
  it.each([
    ['-3', '8'], ['', '8'], ['abc', '8'], ['0', '0'], ['12', '12'],
  ])('an accept window typed %j is saved as %s', (typed, saved) => expect(written(form({ acceptWindow: typed }))['intake.acceptWindowMinutes']).toBe(Number(saved)));

  it.each([
    ['0', '60'], ['', '60'], ['-5', '60'], ['45', '45'],
  ])('not collected typed %j is saved as %s', (typed, saved) => expect(written(form({ notCollected: typed })).notCollected).toBe(Number(saved)));

  it('drops per-platform windows that are not numbers of at least 0, and rounds the rest', () => {
    expect(written(form({ byPlatform: { wolt: '4.6', bolt: '', glovo: '-1', uber: 'x' } }))['intake.acceptWindowByPlatform']).toEqual({ wolt: 5 });
  });

  it('keeps a listing entry only off "As the venue", with its prep time only when above 0', () => {
    const auto = written(form({
      autoAccept: true, prep: '0',
      listings: { 'v::wolt': { mode: 'venue', prep: '20' }, 'v::bolt': { mode: 'on', prep: '12' }, 'v::glovo': { mode: 'on', prep: '0' }, 'v::uber': { mode: 'off', prep: '9' } },
    }))['intake.autoAccept'];
    expect(auto).toEqual({ enabled: true, prepTimeMinutes: 15, listings: { 'v::bolt': { enabled: true, prepTimeMinutes: 12 }, 'v::glovo': { enabled: true }, 'v::uber': { enabled: false } } });
  });

  it('reads back what it writes', () => {
    const edited = form({
      autoAccept: true, prep: '20', listings: { 'v::bolt': { mode: 'on', prep: '12' }, 'v::uber': { mode: 'off', prep: '' } }, byPlatform: { wolt: '5' }, acceptWindow: '9', notCollected: '30',
      chimes: { ...DEFAULT_CHIMES, newOrder: 'buzz', disconnected: 'off' },
    });
    const w = written(edited);
    const again = receivingForm({
      autoAccept: JSON.parse(JSON.stringify(w['intake.autoAccept'])), acceptWindowMinutes: Number(w['intake.acceptWindowMinutes']),
      acceptWindowByPlatform: JSON.parse(JSON.stringify(w['intake.acceptWindowByPlatform'])), notCollected: w.notCollected,
      chimes: JSON.parse(JSON.stringify(w['intake.chimes'])),
    });
    expect(again).toEqual(edited);
  });

  it.each([
    ['nothing stored', null, DEFAULT_CHIMES],
    ['one alert changed', { overdueReminder: 'siren' }, { ...DEFAULT_CHIMES, overdueReminder: 'siren' }],
    ['a sound this build does not have', { newOrder: 'trumpet', newStoreOrder: 'off' }, { ...DEFAULT_CHIMES, newStoreOrder: 'off' }],
  ])('chimes with %s', (_name, stored, expected) => expect(chimesOf(stored)).toEqual(expected));

  it('a number field keeps digits and a leading minus only', () => {
    expect(typedNumber('-3')).toBe('-3');
    expect(typedNumber('1-2a.5')).toBe('125');
  });
});
