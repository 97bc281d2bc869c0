import { describe, expect, it } from 'vitest';

import type { Envelope } from '../generated/bindings';
import type { ProbedMaster } from '../generated/records';
import { expectedFingerprint, joinRefusalKey, masterUrlOf, readScan } from './join-rules';

const F = 'cd'.repeat(32);
const OTHER = 'ef'.repeat(32);
const answering = (table: Record<string, string | null>) => {
  const asked: string[] = [];
  const probe = async (url: string): Promise<Envelope<ProbedMaster>> => {
    asked.push(url);
    const fingerprint = table[url];
    if (fingerprint === undefined) return { status: 'error', error: { kind: 'internal', message: 'unreachable' } };
    return { status: 'ok', data: { masterDeviceId: 'm', certSha256: fingerprint } };
  };
  return { probe, asked };
};
const rejected = (code: string) => ({ kind: 'rejected' as const, rejection: { code, message: 'no' } as never });

describe('a scanned code', () => {
  it('joins the first address whose master presents the fingerprint', async () => {
    const { probe } = answering({ '10.0.0.1:7355': OTHER, '192.168.1.5:7355': F.toUpperCase() });
    const link = `corvanto://pair?v=1&a=10.0.0.1:7355,192.168.1.5:7355&c=123456&f=${F}`;
    expect(await readScan(`  ${link} `, probe)).toEqual({ address: '192.168.1.5:7355', code: '123456', fingerprint: F });
  });
  it.each([
    ['not a link', 'hello', 'corvanto.setup.qr_not_pairing'],
    ['a code of 3 digits', `corvanto://pair?v=1&a=h:1&c=123&f=${F}`, 'corvanto.setup.qr_not_pairing'],
    ['every master another', `corvanto://pair?v=1&a=10.0.0.1:7355&c=123456&f=${F}`, 'corvanto.setup.qr_no_address'],
    ['nothing answers', `corvanto://pair?v=1&a=10.9.9.9:7355&c=123456&f=${F}`, 'corvanto.setup.qr_no_address'],
  ])('%s', async (_, text, error) => {
    const { probe } = answering({ '10.0.0.1:7355': OTHER });
    expect(await readScan(text, probe)).toEqual({ error });
  });
});

describe('joining', () => {
  it.each([['192.168.1.20', 'https://192.168.1.20:7355'], ['10.0.0.7:8000', 'https://10.0.0.7:8000']])('%s is joined at %s', (typed, url) =>
    expect(masterUrlOf(typed)).toBe(url),
  );
  it('keeps the scanned fingerprint whatever the address field says', () => {
    expect(expectedFingerprint({ fingerprint: F })).toBe(F);
    expect(expectedFingerprint(null)).toBeNull();
  });
  it.each([
    ['a wrong or used code', rejected('UNAUTHENTICATED'), false, 'corvanto.setup.code_refused'],
    ['another master where a scanned one was expected', rejected('FORBIDDEN'), true, 'corvanto.setup.qr_wrong_master'],
    ['forbidden without a pin', rejected('FORBIDDEN'), false, null],
    ['an internal failure', { kind: 'internal' as const, message: 'boom' }, true, null],
  ])('%s', (_, error, pinned, key) => expect(joinRefusalKey(error, pinned)).toBe(key));
});
