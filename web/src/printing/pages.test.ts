import { describe, expect, it } from 'vitest';

import type { PayeeAccountDoc } from '../generated/records';
import { payeeAccountsOf } from './pages';

const account = (a: Pick<PayeeAccountDoc, 'id'> & Partial<PayeeAccountDoc>): PayeeAccountDoc =>
  ({ label: null, bankName: null, currency: null, extra: null, ...a });

describe('the payee accounts a bill prints', () => {
  it('leaves out an account without a number and the members the engine read as none', () => {
    const legal = { vatPayer: null, name: null, companyId: null, address: null, phone: null, paymentAccounts: [account({ id: 'a1', account: 'GE00', bankName: 'TBC' }), account({ id: 'a2', account: '' }), account({ id: 'a3' })] };
    expect(payeeAccountsOf(legal)).toEqual([{ id: 'a1', account: 'GE00', bankName: 'TBC' }]);
    expect(payeeAccountsOf(null)).toEqual([]);
  });
});
