import { describe, expect, it } from 'vitest';
import type { EmailHttpRequestInput, EmailHttpResponse } from '../generated/records';
import { cloudDriver, connectionFingerprint, type CloudTransport, type LabelModel } from './driver';
import { PATHS } from './wire';

// A cloud label service in the test's memory, speaking the wire forms the driver writes.
class FakeCloud implements CloudTransport {
  clock = 0;
  logins = 0;
  requests: EmailHttpRequestInput[] = [];
  expireNext = false;
  labels: { barCode: string; bindState: number; model: string; state: number }[] = [];
  totalPage: number | null = null;
  byCode: Record<string, { code: number } | { items: string[] }> = {};
  now = () => this.clock;
  randomHex = (bytes: number) => 'ab'.repeat(bytes);
  async login() {
    this.logins++;
    return { token: `tok-${this.logins}`, merchantId: 77 };
  }
  async http(request: EmailHttpRequestInput): Promise<EmailHttpResponse> {
    this.requests.push(request);
    const path = new URL(request.url).pathname;
    if (this.expireNext) {
      this.expireNext = false;
      return { status: 401, contentType: 'application/json', body: '{}' };
    }
    const body = request.body ? JSON.parse(request.body) : null;
    const ok = (data: unknown) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ success: true, code: 0, data }) });
    const no = (code: number) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ success: false, code, message: `cloud code ${code}` }) });
    if (path === PATHS.storeLabels) {
      const page = body.currentPage as number;
      const list = this.labels.slice((page - 1) * 200, page * 200);
      return ok({ list, totalPage: this.totalPage ?? Math.ceil(this.labels.length / 200) });
    }
    if (path === PATHS.models)
      return ok([
        { model: 'M1', oemModel: 'OEM-1', color: 1, size: 2.9, width: 296, height: 128 },
        { model: 'M9', color: 7, size: 4.2, width: 400, height: 300 },
      ]);
    if (path === PATHS.labelByCode) {
      const found = this.byCode[body.priceTagBarCode];
      if (!found) return no(13040);
      return 'code' in found ? no(found.code) : ok({ itemBarCodes: found.items });
    }
    return ok(null);
  }
  paths() {
    return this.requests.map((r) => new URL(r.url).pathname);
  }
}

const settings = { server: ' https://cloud.example/ ', account: 'a@example.com', storeId: '1001' };
const model: LabelModel = { id: 'M1', name: '2.9″', widthPx: 296, heightPx: 128, inks: ['black', 'white', 'red'], colorMode: 1, diagonalInches: 2.9 };

describe('the cloud driver', () => {
  it('logs in before its first call and once more when the session expired, repeating the call', async () => {
    const cloud = new FakeCloud();
    const driver = cloudDriver('esl-1', settings, true, cloud);
    await driver.locate('A1', 30);
    expect(cloud.logins).toBe(1);
    cloud.expireNext = true;
    await driver.locate('A1', 30);
    expect(cloud.logins).toBe(2);
    expect(cloud.paths()).toEqual([PATHS.led, PATHS.led, PATHS.led]);
    const last = cloud.requests[2]!;
    expect(last.url).toBe('https://cloud.example/zk/led/executeLedByBarCodes');
    expect(last.headers).toContainEqual(['Authorization', 'tok-2']);
    expect(JSON.parse(last.body ?? '')).toEqual({ storeId: 1001, barCodes: ['A1'], lightTime: '30', lightColor: '1', lightFrequency: '1' });
  });

  it.each([
    [450, null, 3],
    [10, 150, 100],
  ])('reads %i store labels (totalPage %s) over %i pages', async (count, totalPage, pages) => {
    const cloud = new FakeCloud();
    cloud.labels = Array.from({ length: count }, (_, i) => ({ barCode: `c${i}`, bindState: i % 2, model: 'M1', state: 1 }));
    cloud.totalPage = totalPage;
    const found = await cloudDriver('esl-1', settings, true, cloud).discover();
    expect(cloud.paths().filter((p) => p === PATHS.storeLabels)).toHaveLength(pages);
    expect(found.every((label) => label.code === label.code.toUpperCase())).toBe(true);
    if (count === 450) expect(found).toHaveLength(225);
  });

  it('offers a model listed with an OEM code once, and none of an unknown colour mode', async () => {
    const cloud = new FakeCloud();
    const driver = cloudDriver('esl-1', settings, true, cloud);
    const models = await driver.models();
    expect(models.map((m) => m.id)).toEqual(['M1']);
    expect((await driver.modelOf('OEM-1'))?.id).toBe('M1');
    expect(await driver.modelOf('M9')).toBeUndefined();
    expect(cloud.paths().filter((p) => p === PATHS.models)).toHaveLength(1);
    expect(models[0]).toMatchObject({ inks: ['black', 'white', 'red'], widthPx: 296, heightPx: 128 });
  });

  it('leaves out a label the cloud does not know and marks one of another store', async () => {
    const cloud = new FakeCloud();
    cloud.labels = [{ barCode: 'a1', bindState: 1, model: 'M1', state: 1 }];
    cloud.byCode = { ELSEWHERE: { code: 13023 } };
    const found = await cloudDriver('esl-1', settings, true, cloud).describe(['A1', 'UNKNOWN', 'ELSEWHERE']);
    expect(found).toEqual([
      expect.objectContaining({ code: 'A1', modelId: 'M1', online: true, inThisStore: true }),
      { code: 'ELSEWHERE', online: false, inThisStore: false },
    ]);
  });

  it('binds a pushed label to its item once within 20 minutes', async () => {
    const cloud = new FakeCloud();
    cloud.byCode = { A1: { items: [] } };
    const driver = cloudDriver('esl-1', settings, true, cloud);
    const png = new Uint8Array([137, 80, 78, 71]);
    expect(await driver.show('A1', model, png)).toEqual({ pushId: 'bp-abababababababab' });
    cloud.clock = 1199999;
    await driver.show('A1', model, png);
    expect(cloud.paths().filter((p) => p === PATHS.bind)).toHaveLength(1);
    const upload = cloud.requests.find((r) => r.url.includes(PATHS.upload));
    const query = new URL(upload?.url ?? '').searchParams;
    expect(Object.fromEntries(query)).toEqual({
      merchantId: '77', storeId: '1001', barCode: 'LA1', modelColor: '1', modelSize: '2.9', picSize: '296*128',
      itemTitle: 'bp-abababababababab', parseAlgorithm: '1',
    });
    expect(atob(upload?.bodyBase64 ?? '')).toContain('name="multipartFile"; filename="LA1.png"');
    cloud.clock = 1200000 + 1;
    await driver.show('A1', model, png);
    expect(cloud.paths().filter((p) => p === PATHS.labelByCode)).toHaveLength(2);
  });

  it('sends nothing for a model it does not know, and connects only when set up', async () => {
    const cloud = new FakeCloud();
    const driver = cloudDriver('esl-1', settings, true, cloud);
    await expect(driver.show('A1', { ...model, id: 'M7' }, new Uint8Array())).rejects.toThrow('unknown label model M7');
    expect(cloud.paths()).not.toContain(PATHS.upload);
    expect(await cloudDriver('esl-1', { ...settings, server: '  ' }, true, cloud).connect()).toEqual({ ok: false, problem: 'misconfigured' });
    expect(await cloudDriver('esl-1', settings, false, cloud).connect()).toEqual({ ok: false, problem: 'misconfigured' });
    expect(await driver.connect()).toEqual({ ok: true });
  });
});

describe("a connection's fingerprint", () => {
  it('changes with its type, settings and whether a password is set', async () => {
    const base = await connectionFingerprint('zkong-cloud', settings, true);
    const others = await Promise.all([
      connectionFingerprint('other', settings, true),
      connectionFingerprint('zkong-cloud', { ...settings, storeId: '1002' }, true),
      connectionFingerprint('zkong-cloud', settings, false),
    ]);
    expect(new Set([base, ...others]).size).toBe(4);
    expect(await connectionFingerprint('zkong-cloud', { ...settings }, true)).toBe(base);
  });
});

describe('the push log', () => {
  const entry = (at: string, status: number, title = `bp-${at.slice(-2)}`) => ({
    feedBackTime: at,
    priceTagCode: 'A1',
    status,
    itemTitles: [title],
  });

  it('gives each push its outcome, oldest first, and stops at the first entry older than the cursor', async () => {
    const cloud = new FakeCloud();
    // Newest first, as asked: a full page of new entries, then one that crosses the cursor.
    const statuses = [2, 14, 5, 9, 10, 3, 7];
    const fresh = Array.from({ length: 500 }, (_, i) => entry(`2026-12-30 11:${String(59 - Math.floor(i / 60)).padStart(2, '0')}:${String(59 - (i % 60)).padStart(2, '0')}`, statuses[i % 7] ?? 2));
    const pages = [fresh, [entry('2026-12-30 10:00:01', 2), entry('2026-12-30 09:00:00', 2), { feedBackTime: '', status: 2 }], [entry('2026-12-30 08:00:00', 2)]];
    const served: number[] = [];
    cloud.http = async (request) => {
      cloud.requests.push(request);
      const page = Number(new URL(request.url).searchParams.get('page'));
      served.push(page);
      return { status: 200, contentType: 'application/json', body: JSON.stringify({ success: true, code: 0, data: { list: pages[page] ?? [] } }) };
    };
    cloud.clock = Date.parse('2026-12-30T12:00:00Z');
    const read = await cloudDriver('esl-1', settings, true, cloud).outcomes('2026-12-30 10:00:00');
    expect(served).toEqual([0, 1]);
    expect(JSON.parse(cloud.requests[0]?.body ?? '')).toEqual({ storeId: 1001, createdTime: '2026-12-29,2026-12-31', feedBackTimeOrder: 'desc' });
    expect(read.cursor).toBe('2026-12-30 11:59:59');
    expect(read.outcomes).toHaveLength(501);
    expect(read.outcomes[0]?.at).toBe('2026-12-30 10:00:01');
    expect(read.outcomes[read.outcomes.length - 1]).toMatchObject({ pushId: 'bp-59', code: 'A1', state: 'delivered' });
    const byStatus = Object.fromEntries(read.outcomes.slice(-7).map((o) => [o.detail?.status ?? o.state, o.state]));
    expect(new Set(Object.values(byStatus))).toEqual(new Set(['delivered', 'offline', 'timedOut', 'refused']));
    expect(read.outcomes.find((o) => o.state === 'refused')?.detail).toEqual({ status: 7 });
  });
});
