// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { checkLine, connectAccount, serviceUserName } from './account';
import { FakeRevenueService } from '../tax-documents/testing/fake-service';

const placeholder = () => 'corvanto-b2b-placeholder-account';
const TIME = '2026-05-01 10:00';

describe('the service account', () => {
  it('connects a user of the company and reads "Accepted"', async () => {
    const fake = new FakeRevenueService();
    const connected = await connectAccount(fake.http, 'venue:405000111', placeholder, async () => {});
    expect(connected).toEqual({ unId: '555', tin: '405000111', note: null });
    expect(checkLine(connected, '405000111', TIME, true)).toEqual({ ok: true, line: `Accepted · TIN 405000111 · invoices OK · ${TIME}` });
    const noted = await connectAccount(fake.http, 'venue:405000111', placeholder, async () => {
      throw new Error('no access');
    });
    expect(checkLine(noted, null, TIME, false).line).toBe(`Accepted · TIN 405000111 · invoices refused: no access — grant the invoice module to this user at the revenue service · ${TIME}`);
  });

  it("refuses a user of another taxpayer, right after saving and on a later check", async () => {
    const fake = new FakeRevenueService();
    fake.taxpayer = '105000222';
    const connected = await connectAccount(fake.http, 'venue:405000111', placeholder, async () => {});
    expect(checkLine(connected, '405000111', TIME, true)).toEqual({
      ok: false,
      line: `Not saved: this service user belongs to taxpayer 105000222, not to the company number under Business details (405000111). Documents would be issued in 105000222's name. Enter a service user of the company · ${TIME}`,
    });
    expect(checkLine(connected, '405000111', TIME, false).line.startsWith('Refused here: this service user belongs to taxpayer 105000222')).toBe(true);
  });

  it('tells an unknown user from a service out of reach', async () => {
    const fake = new FakeRevenueService();
    const unknown = await connectAccount(fake.http, 'someone:405000111', placeholder, async () => {}).catch((e: Error) => e);
    expect(checkLine(unknown as Error, null, TIME, true)).toEqual({ ok: false, line: `Refused: Revenue Service error -1: the service user was not accepted · ${TIME}` });
    fake.httpStatus = 503;
    const away = await connectAccount(fake.http, 'venue:405000111', placeholder, async () => {}).catch((e: Error) => e);
    expect(checkLine(away as Error, null, TIME, true).ok).toBeNull();
  });

  it("completes the user's name with the company number", () => {
    expect(serviceUserName(' venue ', ' 405000111 ')).toBe('venue:405000111');
    expect(serviceUserName('venue:1', null)).toBe('venue:1');
    expect(serviceUserName('venue', ' ')).toBeNull();
  });
});
