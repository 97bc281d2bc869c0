import { afterEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { readKioskSkinManifest, writtenManifest, type KioskSkin } from '../../skin/manifest';
import { sha256Hex } from './bytes';
import { fakeMaster } from '../../testing/kiosk-skin-master';
import {
  installKioskSkin, listInstalledSkins, readActiveSkinHash, readInstalledSkins, removeKioskSkin, resolveKioskSkinLook, skinFileUrl,
  syncKioskSkinMedia, wearKioskSkin, writeInstalledSkins, type InstalledKioskSkin,
} from './installed';
import type { KioskSkinPackage } from './package';

afterEach(() => setTransport(undefined));

const enc = (text: string) => new TextEncoder().encode(text);
function skin(extra: Record<string, unknown> = {}): KioskSkin {
  const read = readKioskSkinManifest({ contract: 1, id: 'harbour', name: 'Harbour', ...extra });
  if (!read.ok) throw new Error(read.refusal.reason);
  return read.skin;
}

async function pkg(name: string, film?: Uint8Array, extra: Record<string, unknown> = {}): Promise<{ pkg: KioskSkinPackage; bytes: Uint8Array }> {
  const css = enc('[data-kiosk=idle] { background: url(media/bg.png); }');
  const media = film ? [{ path: 'films/a.mp4', kind: 'mp4' as const, contentType: 'video/mp4', bytes: film, sha: await sha256Hex(film) }] : [];
  return {
    pkg: {
      skin: skin({ name, stylesheet: 'skin.css', assets: { mark: 'media/bg.png' }, screensaver: film ? { items: [{ video: 'films/a.mp4' }] } : null, ...extra }),
      files: [
        { path: 'media/bg.png', kind: 'png', contentType: 'image/png', bytes: Uint8Array.from([137, 80, 78, 71]) },
        { path: 'skin.css', kind: 'css', contentType: 'text/css', bytes: css },
      ],
      media,
      warnings: [],
    },
    bytes: enc(`package of ${name}`),
  };
}

describe('the installed list', () => {
  const entry = (hash: string, over: Record<string, unknown> = {}) => ({
    hash, manifest: writtenManifest(skin()), files: [{ path: 'a.png', contentType: 'image/png', bytes: 4 }], media: [], bytes: 10, installedAt: 'x', installedBy: null, source: 'venue', ...over,
  });
  const A = 'a'.repeat(64);
  const B = 'b'.repeat(64);

  it.each<[string, unknown[], string[]]>([
    ['two of one hash: the first', [entry(A, { bytes: 1 }), entry(A, { bytes: 2 })], [`${A}:1`]],
    ['a TrueType file: dropped whole', [entry(A, { files: [{ path: 'f.ttf', contentType: 'font/ttf', bytes: 1 }] }), entry(B)], [`${B}:10`]],
    ['a film with an upper-case digest: dropped', [entry(A, { media: [{ path: 'f.mp4', sha: 'A'.repeat(64), contentType: 'video/mp4', bytes: 1 }] })], []],
    ['a dropped element does not claim its hash', [entry(A, { manifest: { contract: 2 } }), entry(A, { bytes: 3 })], [`${A}:3`]],
    ['a hash of upper-case digits: dropped', [entry('A'.repeat(64))], []],
  ])('%s', (_, elements, kept) => {
    expect(readInstalledSkins(elements).map((s) => `${s.hash}:${s.bytes}`)).toEqual(kept);
  });

  it('reads back what it writes, and no list from what is not one', () => {
    const list = readInstalledSkins([entry(A, { source: 'served', installedBy: null }), entry(B, { source: 'other', installedBy: 's-1', bytes: 'x' })]);
    expect(list.map((s) => [s.source, s.installedBy, s.bytes])).toEqual([['served', null, 10], ['venue', 's-1', 0]]);
    expect(readInstalledSkins(JSON.parse(writeInstalledSkins(list)))).toEqual(list);
    expect(readInstalledSkins({ hash: 1 })).toEqual([]);
    expect(readInstalledSkins(null)).toEqual([]);
  });

  it('reads the everyday skin with spaces around it, and anything else as the built-in skin', () => {
    expect(readActiveSkinHash(`  ${A}\n`)).toBe(A);
    expect(readActiveSkinHash(A.toUpperCase())).toBeNull();
    expect(readActiveSkinHash(null)).toBeNull();
  });
});

describe('installing, wearing and removing', () => {
  it('stores the files under the package’s address and a film in 3 MiB pieces, then wears it with its stylesheet', async () => {
    const master = fakeMaster();
    const film = new Uint8Array(7_000_000).map((_, i) => i % 251);
    const { pkg: p, bytes } = await pkg('Harbour', film);
    const installed = await installKioskSkin(p, bytes, 's-9');
    const hash = await sha256Hex(bytes);
    expect(installed).toEqual({ ok: true, hash });
    expect([...master.images.keys()]).toEqual([skinFileUrl(hash, 'media/bg.png'), skinFileUrl(hash, 'skin.css')]);
    expect(skinFileUrl(hash, 'media/bg.png')).toBe(`https://kiosk-skin.invalid/${hash}/media/bg.png`);
    expect(master.bridge.callsOf('kiosk_media_append').map((a) => a.offset)).toEqual([0, 3_145_728, 6_291_456]);
    const [entry] = await listInstalledSkins();
    expect(entry).toMatchObject({ hash, bytes: bytes.length, installedBy: 's-9', source: 'venue', media: [{ path: 'films/a.mp4', bytes: 7_000_000 }] });
    expect(master.settings.get('kiosk.skin')).toBeUndefined();

    expect(await wearKioskSkin(hash)).toEqual({ ok: true });
    const look = await resolveKioskSkinLook();
    expect(look).toMatchObject({ hash, state: 'worn', rule: null });
    expect(look.css).toBe(`[data-kiosk="screen"][data-skin="harbour"] [data-kiosk="idle"] {\n  background: url("${master.images.get(skinFileUrl(hash, 'media/bg.png'))}");\n}`);
    expect(look.files['films/a.mp4']).toMatch(/^blob:/);

    const tried = await resolveKioskSkinLook({ tryHash: null });
    expect([tried.hash, tried.state, tried.skin.id]).toEqual([null, 'worn', 'corvanto']);
    expect(await wearKioskSkin('c'.repeat(64))).toEqual({ ok: false, reason: 'not_installed' });
  });

  it('sends none of a film the master already holds', async () => {
    const master = fakeMaster();
    const film = enc('a film');
    master.films.set(await sha256Hex(film), film);
    const { pkg: p, bytes } = await pkg('Harbour', film);
    expect((await installKioskSkin(p, bytes, null)).ok).toBe(true);
    expect(master.bridge.callsOf('kiosk_media_begin')).toEqual([]);
    expect(master.bridge.callsOf('kiosk_media_append')).toEqual([]);
  });

  it('refuses to remove the worn skin and changes nothing; removes another, its files and films with it', async () => {
    const master = fakeMaster();
    const worn = await pkg('Worn');
    const other = await pkg('Other', enc('film of other'));
    const wornHash = (await installKioskSkin(worn.pkg, worn.bytes, null)) as { hash: string };
    const otherHash = (await installKioskSkin(other.pkg, other.bytes, null)) as { hash: string };
    await wearKioskSkin(wornHash.hash);
    master.settings.set('kiosk.skinSchedule', JSON.stringify([{ id: 'r', name: 'Other', skin: otherHash.hash, from: null, to: null, weekdays: [], hours: null }]));
    const list = master.settings.get('kiosk.skins');
    expect(await removeKioskSkin(wornHash.hash)).toEqual({ ok: false, reason: 'worn' });
    expect(master.settings.get('kiosk.skins')).toBe(list);

    expect(await removeKioskSkin(otherHash.hash)).toEqual({ ok: true });
    await new Promise((r) => setTimeout(r, 0));
    expect((await listInstalledSkins()).map((s) => s.skin.name)).toEqual(['Worn']);
    expect([...master.images.keys()].every((url) => url.includes(wornHash.hash))).toBe(true);
    expect(master.films.size).toBe(0);
    expect(await removeKioskSkin(otherHash.hash)).toEqual({ ok: false, reason: 'not_installed' });
  });

  it('refuses an install that would take the list past 64 KiB and leaves the list as it was', async () => {
    const master = fakeMaster();
    const first = await pkg('First');
    await installKioskSkin(first.pkg, first.bytes, null);
    const before = master.settings.get('kiosk.skins');
    const many = Array.from({ length: 4000 }, (_, i) => ({ path: `media/p${i}.png`, kind: 'png' as const, contentType: 'image/png', bytes: Uint8Array.from([137, 80, 78, 71]) }));
    const big = await pkg('Big');
    expect(await installKioskSkin({ ...big.pkg, files: many }, big.bytes, null)).toEqual({ ok: false, reason: 'config_refused' });
    expect(master.settings.get('kiosk.skins')).toBe(before);
  });

  it('keeps both of two installs that race in one page', async () => {
    fakeMaster();
    const [a, b] = await Promise.all([pkg('Tab'), pkg('Served')]);
    await Promise.all([installKioskSkin(a.pkg, a.bytes, 's-1'), installKioskSkin(b.pkg, b.bytes, null, 'served')]);
    expect((await listInstalledSkins()).map((s) => `${s.skin.name}:${s.source}`).sort()).toEqual(['Served:served', 'Tab:venue']);
  });

  it.each([
    ['after its first read', 1, 'after'],
    ['after its write, before it reads the list back', 3, 'before'],
  ] as const)('keeps an install when another window’s write lands %s', async (_, nth, when) => {
    const master = fakeMaster();
    const [a, b] = await Promise.all([pkg('Tab'), pkg('Served')]);
    const other: InstalledKioskSkin = { hash: await sha256Hex(b.bytes), skin: b.pkg.skin, files: [], media: [], bytes: 1, installedAt: '', installedBy: null, source: 'served' };
    const staleBase = master.settings.get('kiosk.skins') ?? '[]';
    let reads = 0;
    master.onRead = (key, at) => {
      // The other window had read the list before this install began and writes what it made of it.
      if (key === 'kiosk.skins' && at === when && ++reads === nth) master.settings.set('kiosk.skins', writeInstalledSkins([...readInstalledSkins(JSON.parse(staleBase)), other]));
    };
    expect((await installKioskSkin(a.pkg, a.bytes, 's-1')).ok).toBe(true);
    expect((await listInstalledSkins()).map((s) => s.skin.name)).toEqual(['Served', 'Tab']);
  });
});

describe('the look a kiosk wears', () => {
  it('is the built-in look while the skin named is not installed, and fetching until its film is pulled', async () => {
    const master = fakeMaster({ 'kiosk.skin': 'd'.repeat(64) });
    expect(await resolveKioskSkinLook()).toMatchObject({ hash: null, state: 'missing' });

    const film = enc('the film');
    const { pkg: p, bytes } = await pkg('Harbour', film);
    const { hash } = (await installKioskSkin(p, bytes, null)) as { hash: string };
    await wearKioskSkin(hash);
    // The kiosk: the pictures came with the image cache, the film has not.
    master.remote.set(await sha256Hex(film), film);
    master.films.clear();
    expect(await resolveKioskSkinLook()).toMatchObject({ hash: null, state: 'fetching', skin: { id: 'corvanto' } });
    expect(await syncKioskSkinMedia()).toBe(true);
    expect(await resolveKioskSkinLook()).toMatchObject({ hash, state: 'worn' });
  });

  it('follows the schedule at a moment, names the rule, and skips a rule whose skin is gone', async () => {
    const master = fakeMaster();
    const winter = await pkg('Winter');
    const { hash } = (await installKioskSkin(winter.pkg, winter.bytes, null)) as { hash: string };
    const rules = [
      { id: 'gone', name: 'Gone', skin: 'e'.repeat(64), from: null, to: null, weekdays: [], hours: null },
      { id: 'w', name: 'Winter', skin: hash, from: '12-20', to: '01-06', weekdays: [], hours: null },
    ];
    master.settings.set('kiosk.skinSchedule', JSON.stringify(rules));
    expect(await resolveKioskSkinLook({ at: { businessDate: '2026-01-01', weekday: 3, minute: 600 } })).toMatchObject({ hash, rule: 'Winter', state: 'worn' });
    expect(await resolveKioskSkinLook({ at: { businessDate: '2026-01-07', weekday: 2, minute: 600 } })).toMatchObject({ hash: null, rule: null });
    // The current moment comes from the business date (2025-12-31).
    expect(await resolveKioskSkinLook()).toMatchObject({ hash, rule: 'Winter' });
  });
});

