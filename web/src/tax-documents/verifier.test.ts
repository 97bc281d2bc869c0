import { describe, expect, it } from 'vitest';

import type { HttpRequest } from './service';
import { basesFor, privilegeRecord, registryDate, verify } from './verifier';

const FIELDS = ['AGREEMENT_NAME', 'PROJECT_NAME', 'REALISATOR_NAME', 'REALISATOR_SN', 'START_DATE', 'END_DATE', 'VAT', 'EXCISE', 'IMPORT_TAX', 'STATUS', 'REMARK'];
const row = (over: Partial<Record<string, string>> = {}) => {
  const r: Record<string, string> = { AGREEMENT_NAME: 'Agreement A', PROJECT_NAME: 'Water works', REALISATOR_NAME: 'Builder', REALISATOR_SN: '204567890', START_DATE: '1-Jan-2026', END_DATE: '31-dec-2026', VAT: 'კი', EXCISE: 'არა', IMPORT_TAX: 'კი', STATUS: 'მოქმედია', REMARK: '', ...over };
  return FIELDS.map((f) => r[f] ?? '');
};

// The registry page and grid as the service answers them, with what was asked.
function registry(rows: string[][], count = rows.length, pageLimit = Infinity) {
  const asked: HttpRequest[] = [];
  const http = async (request: HttpRequest) => {
    asked.push(request);
    if (request.method === 'GET') return { status: 200, contentType: 'text/html', body: '<form><input type="hidden" value="tok-1" name="__RequestVerificationToken"></form>' };
    const form = new URLSearchParams(request.body ?? '');
    const size = Number(form.get('gridData[MaximumRows]'));
    const start = Number(form.get('gridData[StartRowIndex]'));
    const page = rows.slice(start, start + Math.min(size, pageLimit));
    return { status: 200, contentType: 'application/json', body: JSON.stringify({ Data: { Fields: FIELDS, Rows: page, Summary: { _Count: count } } }) };
  };
  return { http, asked };
}

const check = (over: Partial<Parameters<typeof verify>[0]> = {}) => ({ country: 'GE', basis: 'ge-172-5', buyerTin: '204 567 890', businessDate: '2026-05-01', ...over });

describe('the exemption verifier', () => {
  it('checks a number written with spaces without them, and refuses ten digits before any request', async () => {
    const { http, asked } = registry([row()]);
    const result = await verify(check(), http, 'Corvanto/1.0', null);
    expect(result).toMatchObject({ ok: true, source: 'www.rs.ge/taxprivileges' });
    const grid = new URLSearchParams(asked[1]!.body ?? '');
    expect(grid.get('gridData[FilterExpression][0][FilterValueStr]')).toBe('204567890');
    expect(grid.get('__RequestVerificationToken')).toBe('tok-1');
    expect(asked.every((r) => r.headers.some(([n, v]) => n === 'User-Agent' && v === 'Corvanto/1.0'))).toBe(true);

    const none = registry([row()]);
    expect(await verify(check({ buyerTin: '2045678901' }), none.http, 'Corvanto/1.0', null)).toEqual({
      ok: false, reason: 'bad_input', message: 'an identification code is 9 digits, or 11 for a sole proprietor',
    });
    expect(none.asked).toEqual([]);
  });

  it('asks for the whole set again when the count says more than the first page', async () => {
    const rows = Array.from({ length: 250 }, (_, i) => row({ PROJECT_NAME: `Project ${i}` }));
    const { http, asked } = registry(rows, 250, 100);
    expect((await verify(check(), http, 'Corvanto/1.0', null)).ok).toBe(false);  // still short: incomplete
    const grids = asked.filter((r) => r.method === 'POST').map((r) => new URLSearchParams(r.body ?? ''));
    expect(grids.map((g) => [g.get('gridData[StartRowIndex]'), g.get('gridData[MaximumRows]')])).toEqual([
      ['0', '100'],
      ['0', '250'],
    ]);
    expect(await verify(check(), registry(rows, 250).http, 'Corvanto/1.0', null)).toMatchObject({ ok: true });
  });

  it('names the stage and reason when the registry fails', async () => {
    const http = async () => ({ status: 503, contentType: null, body: '' });
    expect(await verify(check(), http, 'Corvanto/1.0', null)).toEqual({ ok: false, reason: 'unreachable', message: 'the registry did not answer (handshake: http)' });
  });

  it('keeps one candidate per agreement, project and dates, in force on the business date', async () => {
    const rows = [
      row(),
      row({ REMARK: 'again' }),
      row({ PROJECT_NAME: 'Ends today', END_DATE: '1-May-2026' }),
      row({ PROJECT_NAME: 'Starts tomorrow', START_DATE: '2-May-2026' }),
      row({ PROJECT_NAME: 'No VAT', VAT: 'არა' }),
      row({ PROJECT_NAME: 'Finished', STATUS: 'დასრულდა' }),
    ];
    const result = await verify(check(), registry(rows).http, 'Corvanto/1.0', null);
    expect(result.ok && result.candidates.map((c) => [c.reference, c.subtitle, c.validTo])).toEqual([
      ['Water works', 'Agreement A', '2026-12-31'],
      ['Ends today', 'Agreement A', '2026-05-01'],
    ]);
  });

  it('checks a diplomatic buyer through the organisation look-up, and needs the account for it', async () => {
    const { http } = registry([]);
    expect(await verify(check({ basis: 'ge-172-3' }), http, 'Corvanto/1.0', null)).toEqual({ ok: false, reason: 'not_configured', message: "needs the venue's Revenue Service account" });
    const result = await verify(check({ basis: 'ge-172-3' }), http, 'Corvanto/1.0', async () => ({ ok: true, isDiplomat: true, name: ' Embassy ' }));
    expect(result).toMatchObject({ ok: true, source: 'eapi.rs.ge/Org/GetOrgInfoByTin', candidates: [{ reference: 'Embassy', title: 'Embassy' }] });
    expect(await verify(check({ basis: 'ge-other' }), http, 'Corvanto/1.0', null)).toMatchObject({ ok: false, message: 'this ground is checked by hand' });
    expect(basesFor('fr').map((b) => b.id)).toEqual(['other']);
  });

  it("reads the registry's dates, flags and status names", () => {
    expect(registryDate('7-mar-2026')).toBe('2026-03-07');
    expect(registryDate('2026-03-07')).toBe('2026-03-07');
    expect(privilegeRecord({ STATUS: 'გაუქმებულია (შეცდომით შეტანილი)', VAT: ' კი ', REMARK: ' ' })).toEqual({
      vat: true, excise: false, importTax: false, status: 'cancelled', statusText: 'გაუქმებულია (შეცდომით შეტანილი)', statusTextEn: 'Cancelled (entered in error)',
    });
  });
});
