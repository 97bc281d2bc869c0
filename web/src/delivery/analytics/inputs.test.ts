import { describe, expect, it } from 'vitest';

import {
  changeListingTerms, listingChoices, readCampaignForm, readTermsForm, withCampaign, withoutCampaign, type CampaignForm, type TermsForm,
} from './terms';

const TODAY = '2026-04-10';
const form = (over: Partial<TermsForm> = {}): TermsForm => ({ from: '2026-04-01', rate: '30', base: 'basket', vat: '', fee: '', pickup: '', note: '', ...over });
// Two decimals of money, as the venue's format reads it.
const parseFee = (text: string) => (/^\d+(\.\d{1,2})?$/.test(text) ? Math.round(Number(text) * 100) : undefined);

describe('the terms form', () => {
  it('reads empty VAT and fee as 0 and leaves out an empty take-away rate and note', () => {
    expect(readTermsForm(form(), TODAY, parseFee)).toEqual({ terms: { from: '2026-04-01', rateBp: 3000, base: 'basket', vatOnCommissionBp: 0, perOrderMinor: 0 } });
  });

  it('keeps every field given, the note trimmed', () => {
    expect(readTermsForm(form({ vat: '20', fee: '0.35', pickup: '15,5', note: ' contract 2026 ' }), TODAY, parseFee)).toEqual({
      terms: { from: '2026-04-01', rateBp: 3000, base: 'basket', vatOnCommissionBp: 2000, perOrderMinor: 35, pickupRateBp: 1550, note: 'contract 2026' },
    });
  });

  it.each([
    ['a first date after today', { from: '2026-04-11' }, 'from'],
    ['a first date that is no date', { from: '2026-02-30' }, 'from'],
    ['an empty commission', { rate: '' }, 'rate'],
    ['a commission above 100 %', { rate: '100.5' }, 'rate'],
    ['VAT with three decimals', { vat: '1.234' }, 'vat'],
    ['a fee below 0', { fee: '-1' }, 'fee'],
    ['a take-away rate that is no number', { pickup: 'half' }, 'pickup'],
  ] as const)('refuses %s', (_what, over, fault) => {
    expect(readTermsForm(form(over), TODAY, parseFee)).toEqual({ fault });
  });

  it('replaces the terms of the same date in what is stored now, and removes a listing left without terms', () => {
    const stored = { 'v::wolt': [{ from: '2026-04-01', rateBp: 2500, base: 'basket', vatOnCommissionBp: 0, perOrderMinor: 0 }], 'v::glovo': [{ from: 'bad' }] };
    const read = readTermsForm(form(), TODAY, parseFee);
    if (!('terms' in read)) throw new Error('the form did not read');
    const replaced = changeListingTerms(stored, 'v::wolt', (list) => [...list.filter((t) => t.from !== read.terms.from), read.terms]);
    expect(replaced).toEqual({ 'v::wolt': [read.terms] });
    expect(changeListingTerms(replaced, 'v::wolt', () => [])).toEqual({});
  });
});

describe('the listings offered', () => {
  it('takes each listing once, named by its row, else by its bridge venue, and sorts them by label', () => {
    const label = (p: string) => ({ wolt: 'Wolt', glovo: 'Glovo' })[p] ?? p;
    const choices = listingChoices(
      [{ bridgeVenueId: 'v1', platform: 'wolt', name: 'Harbour' }],
      [{ bridgeVenueId: 'v1', platform: 'wolt' }, { bridgeVenueId: 'v2', platform: 'glovo' }, { bridgeVenueId: null, platform: 'bolt' }],
      { 'v3::wolt': [{ from: '2026-01-01', rateBp: 1, base: 'basket', vatOnCommissionBp: 0, perOrderMinor: 0 }] },
      label,
    );
    expect(choices).toEqual([
      { key: 'v2::glovo', label: 'Glovo · v2' }, { key: 'v1::wolt', label: 'Wolt · Harbour' }, { key: 'v3::wolt', label: 'Wolt · v3' },
    ]);
  });
});

describe('the campaign form', () => {
  const campaign = (over: Partial<CampaignForm> = {}): CampaignForm => ({
    listingKey: 'v::wolt', description: ' Free delivery ', from: '2026-04-01', to: '2026-04-07', weekdays: [4, 0, 4], startHour: null, endHour: null, ...over,
  });

  it('keeps the weekdays sorted once each and the hours only in pairs', () => {
    expect(readCampaignForm(campaign(), 'id-1')).toEqual({
      campaign: { id: 'id-1', listingKey: 'v::wolt', description: 'Free delivery', from: '2026-04-01', to: '2026-04-07', weekdays: [0, 4] },
    });
    expect(readCampaignForm(campaign({ startHour: 12, endHour: 24 }), 'id-1')).toMatchObject({ campaign: { startHour: 12, endHour: 24 } });
  });

  it.each([
    ['no listing', { listingKey: '' }, 'listing'],
    ['no description', { description: '  ' }, 'description'],
    ['a last day before the first', { to: '2026-03-31' }, 'dates'],
    ['an end not after the start', { startHour: 12, endHour: 12 }, 'hours'],
  ] as const)('refuses %s', (_what, over, fault) => {
    expect(readCampaignForm(campaign(over), 'id-1')).toEqual({ fault });
  });

  it('appends to and deletes from the stored list, leaving entries it does not read as they are', () => {
    const stored = [{ id: 'a', odd: true }, 'not a campaign'];
    const read = readCampaignForm(campaign(), 'b');
    if (!('campaign' in read)) throw new Error('the form did not read');
    const added = withCampaign(stored, read.campaign);
    expect(added).toEqual([...stored, read.campaign]);
    expect(withoutCampaign(added, 'a')).toEqual(['not a campaign', read.campaign]);
    expect(withCampaign(null, read.campaign)).toEqual([read.campaign]);
  });
});
