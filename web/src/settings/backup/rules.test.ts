import { describe, expect, it } from 'vitest';

import { custodyOf, destinationOf, EMPTY_FORM, recoverySheet, stillNeeded } from './rules';

describe('the destination form', () => {
  it.each([
    ['nothing typed', {}, ['off_need_folder', 'off_need_pass', 'off_need_custody']],
    ['two different passphrases', { folder: '/mnt/usb', pass: 'a', confirm: 'b', elsewhere: true }, ['off_need_match']],
    ['only blanks for a folder', { folder: '   ', pass: 'a', confirm: 'a', sheetPrinted: true }, ['off_need_folder']],
    ['no custody', { folder: '/mnt/usb', pass: 'a', confirm: 'a' }, ['off_need_custody']],
    ['everything, kept elsewhere', { folder: '/mnt/usb', pass: 'a', confirm: 'a', elsewhere: true }, []],
    ['unencrypted: only the folder', { folder: '/mnt/usb', encrypt: false }, []],
  ])('%s', (_, change, missing) => {
    expect(stillNeeded({ ...EMPTY_FORM, ...change })).toEqual(missing);
  });
});

describe('where the passphrase is kept', () => {
  // The stored text is read by the engine; the tab takes the kinds it words.
  it.each([
    [{ kind: 'sheet', at: '2026-01-02T03:04:05Z' }, { kind: 'sheet', at: '2026-01-02T03:04:05Z' }],
    [{ kind: 'elsewhere', at: '2026-01-02T03:04:05Z' }, { kind: 'elsewhere', at: '2026-01-02T03:04:05Z' }],
    [{ kind: 'drawer', at: '2026-01-02T03:04:05Z' }, null],
    [null, null],
  ])('%j', (stored, custody) => {
    expect(custodyOf(stored)).toEqual(custody);
  });

  it('reads only destinations of a known kind', () => {
    expect(destinationOf({ kind: 'localPath', path: '/srv/b' })).toEqual({ kind: 'localPath', path: '/srv/b' });
    expect(destinationOf({ kind: 'ftp', path: '/srv/b' })).toBeNull();
    expect(destinationOf(null)).toBeNull();
  });
});

describe('the recovery sheet', () => {
  it('carries the passphrase, the folder and the recipe, under the venue name when no header is set', () => {
    const page = recoverySheet({ headerLines: [], venueName: 'Rosa', printedOn: '2.1.2026', passphrase: 'correct horse', destination: '/mnt/usb', t: (key) => key });
    expect(page.headerLines).toEqual(['Rosa']);
    expect(page.rows.map((row) => row[1])).toEqual(['correct horse', '/mnt/usb', 'age v1 (scrypt) · zstd · SQLite', 'age -d <file> | zstd -d > corvanto.db']);
  });
});
