import { describe, expect, it } from 'vitest';

import { basesFor } from '../../tax-documents/verifier';
import type { CustomerFields } from '../../generated/records';
import { candidateLine, candidateMatches, prefillOf, vatGrounds, verificationOf, type VatCheck } from './vat';

const candidate = { reference: 'Rural roads II', title: 'Rural roads II', subtitle: 'World Bank loan 8812-GE', validTo: '2027-06-30', detail: '{"n":1}' };

describe('the VAT exemption check on the till', () => {
  it('records the grounds the revenue-service sender checks', () => {
    // The sender looks an exemption's ground up among its own bases: a ground it does not know is never checked.
    expect(vatGrounds('ge').map((g) => [g.id, g.verifiable])).toEqual(basesFor('GE').map((b) => [b.id, b.verifiable]));
    expect(vatGrounds('GE').map((g) => g.label)).toEqual([
      'corvanto.vat_exemption.basis_ge_project', 'corvanto.vat_exemption.basis_ge_diplomatic', 'corvanto.vat_exemption.basis_other',
    ]);
    expect(vatGrounds(null).map((g) => g.id)).toEqual(['other']);
  });

  it.each([
    ['', true],
    ['rural', true],
    ['ROADS world', true],
    ['8812', true],
    ['rural bridges', false],
    ['2027', false],
  ])('the filter %j keeps the candidate: %s', (filter, kept) => {
    expect(candidateMatches(candidate, filter)).toBe(kept);
  });

  it('joins what is known of a candidate on its second line', () => {
    const until = (date: string) => `Until ${date}`;
    expect(candidateLine(candidate, until)).toBe('World Bank loan 8812-GE · Until 2027-06-30');
    expect(candidateLine({ reference: 'x', title: 'x', detail: '{}' }, until)).toBe('');
  });

  it('records a picked candidate as verified, else by hand or unverified', () => {
    const now = new Date('2026-03-14T12:00:00Z');
    const check: VatCheck = { ok: true, source: 'www.rs.ge/taxprivileges', candidates: [candidate], checkedAt: '2026-03-14T11:59:00Z' };
    expect(verificationOf({ check, candidate }, true, now)).toEqual({ outcome: 'verified', source: 'www.rs.ge/taxprivileges', checkedAt: '2026-03-14T11:59:00Z', detail: '{"n":1}' });
    const failed: VatCheck = { ok: false, reason: 'unreachable', message: 'x', checkedAt: '2026-03-14T11:59:00Z' };
    expect(verificationOf({ check: failed, candidate }, false, now)).toEqual({ outcome: 'unverified' });
    expect(verificationOf(null, true, now)).toEqual({ outcome: 'by_hand', checkedAt: '2026-03-14T12:00:00.000Z' });
  });

  it('starts from an exempt customer, with a ground only where the venue offers it', () => {
    const fields = (over: Partial<CustomerFields>): CustomerFields => ({ kind: 'company', displayName: 'Acme', ...over });
    const grounds = vatGrounds('GE');
    expect(prefillOf(fields({ vatTreatment: 'exempt', vatExemptBasis: 'ge-172-3', vatNumber: ' 204567890 ', vatExemptReference: 'Note 7' }), grounds))
      .toEqual({ basis: 'ge-172-3', buyerId: '204567890', reference: 'Note 7' });
    expect(prefillOf(fields({ vatTreatment: 'exempt', vatExemptBasis: 'diplomat', idNumber: '01024031234' }), grounds))
      .toEqual({ basis: null, buyerId: '01024031234', reference: '' });
    expect(prefillOf(fields({ vatTreatment: 'standard', vatNumber: '204567890' }), grounds)).toBeNull();
    expect(prefillOf(null, grounds)).toBeNull();
  });
});
