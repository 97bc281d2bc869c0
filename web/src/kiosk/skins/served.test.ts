import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { get } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Readable } from 'node:stream';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { setTransport } from '../../ipc';
import { skinWriteAs } from './skin-settings';
import { setNetworkHooks, type FetchFunction } from '../../platform/network';
import { fakeMaster, type FakeMaster } from '../../testing/kiosk-skin-master';
import { manifest, PNG, zipPackage } from '../../testing/kiosk-skin-packages';
import { sha256Hex } from './bytes';
import { listInstalledSkins, writeInstalledSkins } from './installed';
import { readKioskSkinManifest } from '../../skin/manifest';
import { ATTEMPT_KEY, RETRY_AFTER_MS, readServedSkinState, syncServedKioskSkin } from './served';

// The back office's file host: Python's http.server behind TLS, with a certificate from a test CA
// that openssl makes here; the page's outside fetch trusts that CA alone.
let dir: string;
let server: ChildProcess;
let port: number;
let ca: Buffer;
const requests = () => (existsSync(join(dir, 'log')) ? readFileSync(join(dir, 'log'), 'utf8').split('\n').filter(Boolean) : []);

const trustingFetch: FetchFunction = (input) =>
  new Promise((resolve, reject) => {
    get(String(input), { ca }, (res) => {
      const headers = new Headers();
      for (const [k, v] of Object.entries(res.headers)) if (typeof v === 'string') headers.set(k, v);
      const body = res.statusCode === 204 ? null : (Readable.toWeb(res) as unknown as ReadableStream<Uint8Array>);
      resolve(new Response(body, { status: res.statusCode ?? 500, headers }));
    }).on('error', reject);
  });

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'backoffice-'));
  const ssl = (...args: string[]) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  ssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Test CA');
  ssl('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'host.key', '-out', 'host.csr', '-subj', '/CN=127.0.0.1');
  writeFileSync(join(dir, 'ext'), 'subjectAltName=IP:127.0.0.1\n');
  ssl('x509', '-req', '-in', 'host.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'host.pem', '-days', '2', '-extfile', 'ext');
  ca = readFileSync(join(dir, 'ca.pem'));
  const script = `
import functools, http.server, ssl, sys
root, log = sys.argv[1], sys.argv[2]
class Files(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        with open(log, 'a') as f: f.write(self.path + '\\n')
        super().do_GET()
    def log_message(self, *args):
        pass
httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Files, directory=root + '/files'))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(root + '/host.pem', root + '/host.key')
httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
print(httpd.server_address[1], flush=True)
httpd.serve_forever()
`;
  execFileSync('mkdir', ['-p', join(dir, 'files')]);
  server = spawn('python3', ['-c', script, dir, join(dir, 'log')], { stdio: ['ignore', 'pipe', 'inherit'] });
  port = await new Promise<number>((resolve) => server.stdout!.once('data', (d: Buffer) => resolve(Number(d.toString().trim()))));
}, 60_000);

afterAll(() => {
  server?.kill();
  rmSync(dir, { recursive: true, force: true });
});

const stored = new Map<string, string>();
beforeEach(() => {
  stored.clear();
  Object.assign(globalThis, {
    localStorage: { getItem: (k: string) => stored.get(k) ?? null, setItem: (k: string, v: string) => void stored.set(k, v), removeItem: (k: string) => void stored.delete(k) },
  });
  setNetworkHooks({ fetch: trustingFetch });
});
afterEach(() => {
  setTransport(undefined);
  setNetworkHooks();
});

const manager = skinWriteAs('s-manager');
const passing = async () => [];
function serve(name: string, bytes: Uint8Array) {
  writeFileSync(join(dir, 'files', name), bytes);
  return `https://127.0.0.1:${port}/${name}`;
}
const own = 'f'.repeat(64);
function withOwnSkin(): FakeMaster {
  const read = readKioskSkinManifest(JSON.parse(manifest({ id: 'own', name: 'Our own' })));
  if (!read.ok) throw new Error('manifest');
  return fakeMaster({
    'kiosk.skins': writeInstalledSkins([{ hash: own, skin: read.skin, files: [], media: [], bytes: 1, installedAt: '', installedBy: 's-1', source: 'venue' }]),
    'kiosk.skin': own,
  });
}

describe('the skin the back office serves', () => {
  it('is installed and worn, as the manager acting for the back office, and withdrawn back to the venue’s own', async () => {
    const master = withOwnSkin();
    const bytes = zipPackage({ 'skin.json': manifest({ name: 'Served', assets: { mark: 'mark.png' } }), 'mark.png': PNG });
    const sha256 = await sha256Hex(bytes);
    const url = serve('served.corvantokiosk', bytes);
    expect(await syncServedKioskSkin({ url, sha256 }, null, passing, manager)).toBe('worn');
    expect(master.settings.get('kiosk.skin')).toBe(sha256);
    expect(await readServedSkinState()).toMatchObject({ sha256, url, state: 'worn', refusals: [], own });
    expect((await listInstalledSkins()).map((s) => [s.skin.name, s.source, s.installedBy])).toEqual([['Our own', 'venue', 's-1'], ['Served', 'served', null]]);
    expect(master.bridge.callsOf('set_venue_config')).toEqual([]);
    expect(master.bridge.callsOf('set_venue_config_as').every((a) => a.actorStaffId === 's-manager')).toBe(true);

    const before = requests().length;
    expect(await syncServedKioskSkin({ url, sha256 }, null, passing, manager)).toBe('unchanged');
    expect(requests().length).toBe(before);

    expect(await syncServedKioskSkin(null, null, passing, manager)).toBe('reverted');
    expect(master.settings.get('kiosk.skin')).toBe(own);
    expect(master.settings.get('kiosk.skinServed')).toBe('');
    expect((await listInstalledSkins()).map((s) => s.skin.name)).toEqual(['Our own']);
    expect(await syncServedKioskSkin(null, null, passing, manager)).toBe('none');
  });

  it('refuses bytes that are not the ones named, installing nothing and keeping the kiosks’ skin', async () => {
    const master = withOwnSkin();
    const url = serve('other.corvantokiosk', zipPackage({ 'skin.json': manifest() }));
    const sha256 = 'a'.repeat(64);
    const list = master.settings.get('kiosk.skins');
    expect(await syncServedKioskSkin({ url, sha256 }, null, passing, manager)).toBe('refused');
    expect(await readServedSkinState()).toMatchObject({ sha256, state: 'refused', refusals: [{ reason: 'served_hash' }], own });
    expect(master.settings.get('kiosk.skins')).toBe(list);
    expect(master.settings.get('kiosk.skin')).toBe(own);
    // Refused once, not fetched again until another digest is named.
    const before = requests().length;
    expect(await syncServedKioskSkin({ url, sha256 }, null, passing, manager)).toBe('unchanged');
    expect(requests().length).toBe(before);
  });

  it('refuses a package the checks refuse, with their reasons', async () => {
    withOwnSkin();
    const bytes = zipPackage({ 'skin.json': manifest({ assets: { mark: 'gone.png' } }) });
    const url = serve('bad.corvantokiosk', bytes);
    expect(await syncServedKioskSkin({ url, sha256: await sha256Hex(bytes) }, null, passing, manager)).toBe('refused');
    expect((await readServedSkinState())?.refusals).toEqual([{ reason: 'file_missing', path: 'gone.png' }]);
    const good = zipPackage({ 'skin.json': manifest({ name: 'Tall' }) });
    const floor = [{ reason: 'floor', check: 'part_hidden', state: 'cart', part: 'confirm', measure: '1 of 1', size: '1080 × 1920', theme: 'light' }];
    expect(await syncServedKioskSkin({ url: serve('tall.corvantokiosk', good), sha256: await sha256Hex(good) }, null, async () => floor, manager)).toBe('refused');
    expect((await readServedSkinState())?.refusals).toEqual(floor);
  });

  it('tries a failed download again only an hour later', async () => {
    withOwnSkin();
    const bytes = zipPackage({ 'skin.json': manifest({ name: 'Late' }) });
    const sha256 = await sha256Hex(bytes);
    const url = `https://127.0.0.1:${port}/late.corvantokiosk`;
    let clock = 1_000_000;
    const now = () => clock;
    const asked = () => requests().filter((r) => r === '/late.corvantokiosk').length;
    expect(await syncServedKioskSkin({ url, sha256 }, null, passing, manager, now)).toBe('unreachable');
    expect(asked()).toBe(1);
    serve('late.corvantokiosk', bytes);
    clock += RETRY_AFTER_MS - 1;
    expect(await syncServedKioskSkin({ url, sha256 }, null, passing, manager, now)).toBe('unreachable');
    expect(asked()).toBe(1);
    clock += 1;
    expect(await syncServedKioskSkin({ url, sha256 }, null, passing, manager, now)).toBe('worn');
    expect(asked()).toBe(2);
    expect(stored.has(ATTEMPT_KEY)).toBe(false);
  });
});
