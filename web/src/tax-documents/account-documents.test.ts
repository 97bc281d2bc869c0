// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { accountDocuments, invoiceRow, threeDayWindows, unitTextEn, waybillRow, type AccountSide } from './account-documents';
import { listedRows, recordedLine } from '../b2b/account-view';
import { readXml, type SoapParams, type SoapResult, type Tree } from './service';

// The document element's content, as a SOAP call's result is.
const tree = (xml: string): Tree => Object.values(readXml(xml) as Record<string, Tree>)[0]!;
const row = (xml: string): Tree => Object.values(tree(xml) as Record<string, Tree>)[0]!;

// A side whose calls answer from a table and remember what they were asked.
function side(answers: Record<string, (params: SoapParams) => string>, writable = true) {
  const asked: { operation: string; params: SoapParams }[] = [];
  const call = async (operation: string, params: (sp: string) => SoapParams): Promise<SoapResult> => {
    const p = params('secret');
    asked.push({ operation, params: p });
    const result = tree(answers[operation]!(p));
    return { result, response: result };
  };
  const s: AccountSide = { su: 'venue:1', unId: '555', waybillCall: call, invoiceCall: call, userId: async () => '77', writable };
  return { documents: accountDocuments(s), asked };
}
const param = (params: SoapParams, name: string) => params.find(([n]) => n === name)?.[1];

describe("the company's documents at the service", () => {
  it('asks issued waybills of the 1st to the 10th in four windows and lists each once', async () => {
    expect(threeDayWindows('2026-05-01', '2026-05-10')).toEqual([
      ['2026-05-01', '2026-05-03'], ['2026-05-04', '2026-05-06'], ['2026-05-07', '2026-05-09'], ['2026-05-10', '2026-05-10'],
    ]);
    const { documents, asked } = side({
      get_waybills: (p) => `<r><WAYBILL_LIST><WAYBILL><ID>${String(param(p, 'create_date_s')).slice(8, 10) === '07' ? 1 : 2}</ID><STATUS>1</STATUS></WAYBILL><WAYBILL><ID>1</ID><STATUS>1</STATUS></WAYBILL><WAYBILL><STATUS>1</STATUS></WAYBILL></WAYBILL_LIST></r>`,
    });
    const rows = await documents.list('waybill', 'issued', '2026-05-01', '2026-05-10');
    expect(asked.map((a) => [param(a.params, 'create_date_s'), param(a.params, 'create_date_e')])).toEqual([
      ['2026-05-01T00:00:00', '2026-05-03T23:59:59'], ['2026-05-04T00:00:00', '2026-05-06T23:59:59'],
      ['2026-05-07T00:00:00', '2026-05-09T23:59:59'], ['2026-05-10T00:00:00', '2026-05-10T23:59:59'],
    ]);
    expect(rows.map((r) => r.ref)).toEqual(['2', '1', '', '', '', '']);
  });

  it.each([
    ['<w><STATUS>1</STATUS><IS_CONFIRMED>0</IS_CONFIRMED></w>', 'active', true],
    ['<w><STATUS>1</STATUS><IS_CONFIRMED>-1</IS_CONFIRMED></w>', 'refused', false],
    ['<w><STATUS>2</STATUS><IS_CONFIRMED>1</IS_CONFIRMED></w>', 'confirmed', false],
    ['<w><STATUS>-2</STATUS></w>', 'cancelled', false],
    ['<w><STATUS>0</STATUS></w>', 'saved', false],
  ])('a received waybill %s reads %s, answerable %s', (xml, state, answerable) => {
    expect(waybillRow(row(`<x>${xml}</x>`), 'received')).toMatchObject({ state, answerable });
  });

  it('numbers an invoice with its series, and answers one awaiting confirmation', () => {
    const at = (inner: string) => invoiceRow(row(`<x><i>${inner}</i></x>`), 'received');
    expect(at('<f_series>ეა</f_series><F_NUMBER>123</F_NUMBER><status>5</status><tanxa>12.50</tanxa>')).toMatchObject({ number: 'ეა 123', awaitsAnswer: true, amount: 1250, statusTextEn: 'Corrector sent' });
    expect(at('<f_series>ეა</f_series><f_number>0</f_number><status>2</status>')).toMatchObject({ number: null, awaitsAnswer: false, state: 'confirmed' });
    expect(at('<status>42</status>')).toMatchObject({ statusText: '42', state: 'other' });
  });

  it('refuses a received invoice without asking the service, and confirms one', async () => {
    const { documents, asked } = side({ acsept_invoice_status: () => '<r>true</r>', confirm_waybill: () => '<r>false</r>' });
    await expect(documents.answer('invoice', '9', 'reject')).rejects.toMatchObject({ classification: 'rejected', message: 'an invoice is refused with a reason; refuse it at the revenue service' });
    expect(asked).toEqual([]);
    await documents.answer('invoice', '9', 'confirm');
    expect(asked[0]!.operation).toBe('acsept_invoice_status');
    expect(param(asked[0]!.params, 'status')).toBe(2);
    await expect(documents.answer('waybill', '9', 'confirm')).rejects.toMatchObject({ classification: 'retryable', message: 'the Revenue Service did not confirm the waybill' });
  });

  it('names invoice units in English', () => {
    expect([unitTextEn(' კგ. '), unitTextEn('ყუთი'), unitTextEn('box')]).toEqual(['kg', 'box', null]);
  });
});

describe('the rows on the screen', () => {
  const base = waybillRow(row('<x><w><ID>1</ID><STATUS>1</STATUS></w></x>'), 'received');
  const answer = (answer: string, actorName: string | null) => ({ kind: 'waybill', externalRef: '1', answer, number: null, actor: 'ana', actorName, at: '2026-05-01T10:00:00Z' });

  it('reads the answer recorded here, the latest winning', () => {
    expect(recordedLine(base, [answer('rejected', null), answer('confirmed', 'Ana Roe')], (id) => `#${id}`, () => '1 May 14:00')).toEqual({ line: 'Confirmed by Ana Roe · 1 May 14:00', word: null });
    expect(recordedLine(base, [answer('rejected', null)], (id) => `#${id}`, () => '1 May 14:00')).toEqual({ line: 'Rejected by #ana · 1 May 14:00', word: 'Rejected' });
    expect(recordedLine({ ...base, state: 'confirmed' }, [answer('rejected', null)], (id) => id, () => '')!.word).toBe('Confirmed');
    expect(recordedLine({ ...base, ref: '2' }, [answer('rejected', null)], (id) => id, () => '')).toBeNull();
  });

  it('keeps what the search finds in any case, newest first, undated last', () => {
    const rows = [
      { ...base, ref: 'a', number: 'A-1', counterpartyName: 'Wine Co', issuedAt: '2026-05-01T10:00:00' },
      { ...base, ref: 'b', number: 'B-2', counterpartyName: 'Bread', issuedAt: null },
      { ...base, ref: 'c', number: 'C-3', counterpartyName: 'wine bar', issuedAt: '2026-05-03T10:00:00' },
    ];
    expect(listedRows(rows, ' WINE ', false).map((r) => r.ref)).toEqual(['c', 'a']);
    expect(listedRows(rows, '', false).map((r) => r.ref)).toEqual(['c', 'a', 'b']);
  });
});
