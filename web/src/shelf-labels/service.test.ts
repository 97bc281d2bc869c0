import { describe, expect, it } from 'vitest';
import { CANNOT_FLASH, NOT_SET_UP, answerLocate, decide, type BindingFacts } from './service';

describe('a locate request', () => {
  it('flashes the label for 30 seconds through its driver', async () => {
    const asked: [string, number][] = [];
    expect(await answerLocate('AB-12', { locate: async (code, seconds) => void asked.push([code, seconds]) })).toEqual({ ok: true });
    expect(asked).toEqual([['AB-12', 30]]);
  });

  it.each<[string, Parameters<typeof answerLocate>[1], { ok: boolean; message?: string }]>([
    ['without a driver', undefined, { ok: false, message: NOT_SET_UP }],
    ['with a driver that cannot light labels', {}, { ok: false, message: CANNOT_FLASH }],
    ['when the cloud refuses', { locate: async () => Promise.reject(new Error('label offline')) }, { ok: false, message: 'label offline' }],
  ])('is answered %s', async (_, driver, answer) => {
    expect(await answerLocate('A1', driver)).toEqual(answer);
  });
});

describe('a bound label in a pass', () => {
  const plain: BindingFacts = { split: false, firstFace: true, secondFace: false, firstBrandRead: true, secondBrandRead: true, modelKnown: true };
  it.each<[string, Partial<BindingFacts>, ReturnType<typeof decide>]>([
    ['is pushed with its face and model', {}, { push: true, withSecond: false }],
    ['waits for a model', { modelKnown: false }, { push: false, standing: 'no_model', free: false }],
    ['is freed when its item left a read catalog', { firstFace: false }, { push: false, standing: 'item_gone', free: true }],
    ['is held while its catalog is unread', { firstFace: false, firstBrandRead: false }, { push: false, standing: 'catalog_unread', free: false }],
    ['is held while a split second item is unread', { split: true, secondBrandRead: false }, { push: false, standing: 'catalog_unread', free: false }],
    ['shows both items of a split', { split: true, secondFace: true }, { push: true, withSecond: true }],
    ['shows the first alone when the second left a read catalog', { split: true }, { push: true, withSecond: false }],
  ])('%s', (_, facts, decision) => {
    expect(decide({ ...plain, ...facts })).toEqual(decision);
  });
});
