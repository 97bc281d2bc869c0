// The loyalty settings form: stored programmes to typed text and back, the number entry, and the
// problems that hold a save back.
import { describe, expect, it } from 'vitest';

import type { LoyaltyProgram } from '../generated/records';
import {
  formOf, loadedForms, multiplierText, percentText, piecesText, problemsOf, readMultiplier, readPercent, readPieces, savedList, showMultiplier, showPieces, wholeText,
  newTier, type ProgramForm,
} from './program-form';

const stored: LoyaltyProgram = {
  id: 'club', name: 'Bonus Club', unit: 'points', unitLabel: null, active: true,
  earn: [{ trigger: 'amount', perMinor: 1000, perMilli: 0, units: 1, catalogItemIds: [] }],
  rewards: [{ id: 'r-coffee', name: 'Free coffee', cost: 50, kind: 'percent', value: 10000, catalogItemIds: ['coffee'] }],
  exclusions: { catalogItemIds: ['beer'] },
  tiers: [{ id: 't-gold', name: 'Gold', threshold: 500, multiplierBp: 15000, discountBp: 500, groupId: 'vip' }],
  tierMeasure: 'earned', tierWindowMonths: 12, expiryMonths: 24,
};
const uuid = () => '0123456789abcdef';
const valid = (): ProgramForm => formOf(stored, 2);
const edit = (change: (f: ProgramForm) => void) => {
  const form = valid();
  change(form);
  return problemsOf(form, 2);
};

describe('the programme form', () => {
  it('opens a venue without programmes on one blank one, held back by its name', () => {
    const [first, ...rest] = loadedForms([], 2, uuid);
    expect(rest).toEqual([]);
    expect(first).toMatchObject({ id: 'p-01234567', unit: 'points', rules: [{ trigger: 'amount', units: '1', perMoney: '', perPieces: '' }] });
    expect(problemsOf(first!, 2)).toContain('name');
  });

  it('reads back what it loaded, and a stored programme is valid', () => {
    expect(problemsOf(valid(), 2)).toEqual([]);
    expect(savedList([stored], [valid()], 2)).toEqual([stored]);
  });

  it.each<[string, (f: ProgramForm) => void, string[]]>([
    ['a blank name', (f) => void (f.name = '  '), ['name']],
    ['an active programme without rules', (f) => void (f.rules = []), ['rules']],
    ['an inactive one without rules', (f) => { f.rules = []; f.active = false; }, []],
    ['a rule of 0 units', (f) => void (f.rules[0]!.units = '0'), ['rule']],
    ['an amount rule without money', (f) => void (f.rules[0]!.perMoney = ''), ['rule']],
    ['a quantity rule of 0 pieces', (f) => void (f.rules[0] = { trigger: 'quantity', units: '1', perMoney: '', perPieces: '0', itemIds: [] }), ['rule']],
    ['a reward costing nothing', (f) => void (f.rewards[0]!.cost = ''), ['reward']],
    ['a percent reward over 100', (f) => void (f.rewards[0]!.value = '100.01'), ['reward']],
    ['an item reward without items', (f) => void (f.rewards[0]!.itemIds = []), ['reward_items']],
    ['two tiers at one threshold', (f) => void (f.tiers = [f.tiers[0]!, { ...f.tiers[0]!, id: 't-2', name: 'Silver' }]), ['tier']],
    ['a multiplier over 10', (f) => void (f.tiers[0]!.multiplier = '10.0001'), ['tier']],
    ['a discount of 100 %', (f) => void (f.tiers[0]!.discount = '100'), ['tier']],
    ['a window of 61', (f) => void (f.tierWindow = '61'), ['tier_window']],
    ['an empty window', (f) => void (f.tierWindow = ''), []],
    ['an expiry of 0', (f) => void (f.expiryMonths = '0'), ['expiry']],
    ['an empty expiry', (f) => void (f.expiryMonths = ''), []],
  ])('%s', (_, change, problems) => {
    expect(edit(change)).toEqual(problems);
  });

  it('saves by id onto the stored programme, keeping what it does not show, and never removes one', () => {
    const other: LoyaltyProgram = { id: 'coffee', name: 'Coffee Card', unit: 'stamps', active: false };
    const withExtras: LoyaltyProgram = {
      ...stored,
      exclusions: { catalogItemIds: ['beer'] },
      tiers: [{ ...stored.tiers![0]!, ...{ note: 'kept' } }],
    };
    const form = formOf(withExtras, 2);
    form.name = ' Club ';
    form.tiers[0]!.discount = '';
    form.tiers.push({ ...newTier(uuid), name: 'Silver', threshold: '100' });
    form.expiryMonths = '';
    const saved = savedList([other, withExtras], [form], 2);
    expect(saved.map((p) => p.id)).toEqual(['coffee', 'club']);
    expect(saved[0]).toBe(other);
    const club = saved[1]!;
    expect(club.name).toBe('Club');
    expect(club.expiryMonths).toBeNull();
    expect(club.tiers).toEqual([
      { id: 't-gold', name: 'Gold', threshold: 500, multiplierBp: 15000, groupId: 'vip', note: 'kept' },
      { id: 't-01234567', name: 'Silver', threshold: 100, multiplierBp: 10000 },
    ]);
    const fresh = savedList([other], [{ ...valid(), id: 'p-new' }], 2);
    expect(fresh.map((p) => p.id)).toEqual(['coffee', 'p-new']);
  });

  it('enters numbers as each field can hold them', () => {
    expect(wholeText('1a2 3')).toBe('123');
    expect(piecesText('1234567,12345')).toBe('123456.123');
    expect([readPieces('0.5'), showPieces(1500), showPieces(2000)]).toEqual([500, '1.5', '2']);
    expect(multiplierText('123.456789')).toBe('12.4567');
    expect([readMultiplier('1.5'), showMultiplier(15000), showMultiplier(12345)]).toEqual([15000, '1.5', '1.2345']);
    expect([percentText('12,345'), percentText('150'), readPercent('12.5'), readPercent('')]).toEqual(['12.34', '100', 1250, null]);
  });
});
