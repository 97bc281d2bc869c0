import { describe, expect, it } from 'vitest';

import type { Organisation } from '../tax-documents/adapter';
import { VatPayerMarks } from './vat-payers';

const org = (over: Partial<Organisation>): Organisation => ({ tin: '204567890', name: 'Acme LLC', address: '', isVatPayer: true, isDiplomat: false, unId: '731', ...over });

describe('the VAT-payer marks', () => {
  it('asks a number once at a time, keeps a found name for the session and asks again after a failure', async () => {
    const asked: string[] = [];
    let fail = true;
    const marks = new VatPayerMarks(async (tin) => {
      asked.push(tin);
      if (fail) throw new Error('unreachable');
      return org({ tin, isVatPayer: tin === '204567890' });
    });
    expect(await Promise.all([marks.isVatPayer('204567890'), marks.isVatPayer('204567890')])).toEqual([null, null]);
    expect(asked).toEqual(['204567890']);
    fail = false;
    expect(await marks.isVatPayer('204567890')).toBe(true);
    expect(await marks.isVatPayer('204567890')).toBe(true);
    expect(await marks.isVatPayer('01024031234')).toBe(false);
    expect(asked).toEqual(['204567890', '204567890', '01024031234']);
  });

  it.each([['2045678901'], ['20456789'], ['20456789O'], ['']])('does not ask about %j', async (tin) => {
    const marks = new VatPayerMarks(async () => {
      throw new Error('asked');
    });
    expect(await marks.isVatPayer(tin)).toBeNull();
  });

  it('keeps nothing from a look-up that found no name', async () => {
    let calls = 0;
    const marks = new VatPayerMarks(async (tin) => (calls++, org({ tin, name: '' })));
    await marks.isVatPayer('204567890');
    await marks.isVatPayer('204567890');
    expect(calls).toBe(2);
  });
});
