// The driver of a connection to the cloud label service: every request goes through the back
// end's relay (the web view cannot reach the cloud), and the login is the back end's own, so the
// password never reaches this page. A driver keeps its session, the model list and when each
// label's binding was last confirmed, for its life.
import { toBase64 } from '../base64';
import { commands } from '../generated/bindings';
import { isObject, member } from '../platform/guards';
import { sha256Hex } from './faces';
import type { EmailHttpRequestInput, EmailHttpResponse } from '../generated/records';
import {
  BINDING_TRUSTED_MS,
  BOUNDARY_PREFIX,
  CLOUD_LIMIT_MS,
  INKS_OF_MODE,
  LABELS_MOST_PAGES,
  LABELS_PAGE_SIZE,
  LOG_FIELDS,
  LOG_MOST_PAGES,
  LOG_PAGE_SIZE,
  OTHER_STORE_CODE,
  PATHS,
  PUSH_ID_PREFIX,
  UNKNOWN_LABEL_CODE,
  itemCodeOf,
  outcomeOfStatus,
  type PushState,
} from './wire';

export interface CloudSettings {
  server: string;
  account: string;
  storeId: string;
}

export interface LabelModel {
  id: string;
  name: string;
  widthPx: number;
  heightPx: number;
  inks: string[];
  colorMode: number;
  diagonalInches?: number;
}

export interface LabelDescription {
  code: string;
  modelId?: string;
  online: boolean;
  inThisStore: boolean;
  lastHeard?: unknown;
  signal?: unknown;
  battery?: unknown;
}

export interface PushOutcome {
  pushId: string;
  code: string;
  state: PushState;
  at: string;
  detail?: { status: number };
}

export class DriverError extends Error {
  constructor(
    message: string,
    readonly problem?: string,
    readonly code?: unknown,
  ) {
    super(message);
  }
}

export interface Session {
  token: string;
  merchantId: unknown;
}

/** What the driver reaches the cloud with; the program's by default, a test's fake otherwise. */
export interface CloudTransport {
  http(request: EmailHttpRequestInput): Promise<EmailHttpResponse>;
  login(connectionId: string): Promise<Session>;
  now(): number;
  randomHex(bytes: number): string;
}

const randomHex = (bytes: number) =>
  Array.from(crypto.getRandomValues(new Uint8Array(bytes)), (b) => b.toString(16).padStart(2, '0')).join('');

export const programTransport: CloudTransport = {
  async http(request) {
    const answer = await commands.emailHttp({ request });
    if (answer.status === 'ok') return answer.data;
    const message = member(answer.error, 'message');
    throw new Error(typeof message === 'string' ? message : 'the relay failed');
  },
  async login(connectionId) {
    const answer = await commands.shelfLabelCloudLogin({ connectionId });
    if (answer.status === 'ok') return answer.data;
    const message = member(answer.error, 'message');
    const kind = member(answer.error, 'kind');
    throw new DriverError(
      typeof message === 'string' ? message : 'the label system refused the login',
      typeof kind === 'string' ? kind : undefined,
    );
  },
  now: () => Date.now(),
  randomHex,
};

const hostOf = (url: string) => {
  try {
    return new URL(url).host;
  } catch {
    return 'the label system';
  }
};

const num = (value: unknown) => (typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN);

export interface Driver {
  connect(): Promise<{ ok: true } | { ok: false; problem: string; detail?: string }>;
  models(): Promise<LabelModel[]>;
  /** The model a label reports, by the cloud's code or its OEM code. */
  modelOf(id: string): Promise<LabelModel | undefined>;
  describe(codes: string[]): Promise<LabelDescription[]>;
  discover(): Promise<LabelDescription[]>;
  show(code: string, model: LabelModel, png: Uint8Array): Promise<{ pushId: string }>;
  clear(code: string): Promise<void>;
  /** The pushes the cloud reported since `cursor`, oldest first, and the cursor to read from next. */
  outcomes(cursor: string | null): Promise<{ outcomes: PushOutcome[]; cursor: string | null }>;
  stores(): Promise<unknown>;
  locate(code: string, seconds: number): Promise<void>;
}

export function cloudDriver(
  connectionId: string,
  settings: CloudSettings,
  passwordSet: boolean,
  transport: CloudTransport = programTransport,
): Driver {
  const server = settings.server.trim().replace(/\/+$/, '');
  let session: Session | null = null;
  let models: LabelModel[] | null = null;
  const modelByCode = new Map<string, LabelModel>();
  const confirmed = new Map<string, number>();

  async function exchange(method: string, path: string, body: unknown, multipart?: { boundary: string; base64: string }): Promise<EmailHttpResponse> {
    const headers: string[][] = [['Language', 'en']];
    if (session) headers.push(['Authorization', session.token]);
    if (body !== undefined) headers.push(['Content-Type', 'application/json']);
    if (multipart) headers.push(['Content-Type', `multipart/form-data; boundary=${multipart.boundary}`]);
    let answer: EmailHttpResponse;
    try {
      answer = await transport.http({
        url: server + path,
        method,
        headers,
        body: body === undefined ? null : JSON.stringify(body),
        bodyBase64: multipart ? multipart.base64 : null,
        timeoutMs: CLOUD_LIMIT_MS,
      });
    } catch {
      throw new DriverError(`could not reach ${hostOf(server)}`, 'unreachable');
    }
    return answer;
  }

  async function logIn() {
    session = await transport.login(connectionId);
  }

  // One authenticated call: logged in first when there is no session, and once more on a 401.
  async function call(method: string, path: string, body?: unknown, multipart?: { boundary: string; base64: string }): Promise<unknown> {
    if (!session) await logIn();
    let answer = await exchange(method, path, body, multipart);
    if (answer.status === 401) {
      await logIn();
      answer = await exchange(method, path, body, multipart);
    }
    if (answer.status < 200 || answer.status > 299) throw new DriverError(`HTTP ${answer.status}`);
    let parsed: unknown;
    try {
      parsed = JSON.parse(answer.body);
    } catch {
      throw new DriverError('the label system answered no JSON');
    }
    if (member(parsed, 'success') !== true) {
      const said = member(parsed, 'message');
      const code = member(parsed, 'code');
      throw new DriverError(typeof said === 'string' && said !== '' ? said : `code ${String(code)}`, 'refused', code);
    }
    return member(parsed, 'data');
  }

  const merchantAndStore = () => ({ merchantId: num(session?.merchantId), storeId: num(settings.storeId) });

  async function storeLabels(): Promise<Map<string, Record<string, unknown>>> {
    const labels = new Map<string, Record<string, unknown>>();
    for (let page = 1; page <= LABELS_MOST_PAGES; page++) {
      if (!session) await logIn();
      const data = await call('POST', PATHS.storeLabels, {
        ...merchantAndStore(),
        deviceType: 1,
        pageSize: LABELS_PAGE_SIZE,
        currentPage: page,
      });
      const list = member(data, 'list');
      for (const row of Array.isArray(list) ? list : [])
        if (isObject(row) && typeof row.barCode === 'string') labels.set(row.barCode.toUpperCase(), row);
      const total = num(member(data, 'totalPage'));
      if (!Number.isFinite(total) || page >= total) break;
    }
    return labels;
  }

  const described = (row: Record<string, unknown>): LabelDescription => ({
    code: String(row.barCode).toUpperCase(),
    modelId: row.model === undefined ? undefined : String(row.model),
    online: row.state === 1,
    inThisStore: true,
    lastHeard: row.lastHeard,
    signal: row.signal,
    battery: row.battery,
  });

  return {
    async connect() {
      if (server === '' || settings.account.trim() === '' || settings.storeId.trim() === '' || !passwordSet)
        return { ok: false, problem: 'misconfigured' };
      try {
        await logIn();
        return { ok: true };
      } catch (failure) {
        const problem = failure instanceof DriverError && failure.problem === 'refused' ? 'refused' : 'unreachable';
        return { ok: false, problem, detail: failure instanceof Error ? failure.message : String(failure) };
      }
    },

    async models() {
      if (models) return models;
      const data = await call('GET', PATHS.models);
      const bySpec = new Map<string, LabelModel>();
      const out: LabelModel[] = [];
      for (const entry of Array.isArray(data) ? data : []) {
        if (!isObject(entry)) continue;
        const mode = num(entry.color);
        const inks = INKS_OF_MODE[mode];
        if (!inks) continue;
        const size = num(entry.size);
        const key = `${mode}/${size}/${num(entry.width)}x${num(entry.height)}`;
        for (const id of [entry.model, entry.oemModel]) {
          if (typeof id !== 'string' && typeof id !== 'number') continue;
          const offered = bySpec.get(key);
          // One model per spec, under the first code met; its other codes name it too.
          if (offered) {
            modelByCode.set(String(id), offered);
            continue;
          }
          const model: LabelModel = {
            id: String(id),
            name: `${size}″`,
            widthPx: num(entry.width),
            heightPx: num(entry.height),
            inks: [...inks],
            colorMode: mode,
            ...(size > 0 ? { diagonalInches: size } : {}),
          };
          bySpec.set(key, model);
          modelByCode.set(model.id, model);
          out.push(model);
        }
      }
      models = out;
      return out;
    },

    async modelOf(id) {
      await this.models();
      return modelByCode.get(id);
    },

    async describe(codes) {
      const labels = await storeLabels();
      const out: LabelDescription[] = [];
      for (const code of codes) {
        const row = labels.get(code.toUpperCase());
        if (row) {
          out.push(described(row));
          continue;
        }
        try {
          await call('POST', PATHS.labelByCode, { priceTagBarCode: code });
        } catch (failure) {
          const cloudCode = failure instanceof DriverError ? failure.code : undefined;
          if (cloudCode === OTHER_STORE_CODE) out.push({ code, online: false, inThisStore: false });
          else if (cloudCode !== UNKNOWN_LABEL_CODE) throw failure;
        }
      }
      return out;
    },

    async discover() {
      const labels = await storeLabels();
      return [...labels.values()].filter((row) => row.bindState === 0).map(described);
    },

    async show(code, model, png) {
      const inks = INKS_OF_MODE[model.colorMode];
      if (!inks) throw new DriverError(`unsupported colour mode ${model.colorMode}`);
      const known = (await this.models()).some((m) => m.id === model.id);
      if (!known) throw new DriverError(`unknown label model ${model.id}`);
      const pushId = PUSH_ID_PREFIX + transport.randomHex(8);
      const item = itemCodeOf(code);
      const boundary = BOUNDARY_PREFIX + transport.randomHex(12);
      const head = new TextEncoder().encode(
        `--${boundary}\r\nContent-Disposition: form-data; name="multipartFile"; filename="${item}.png"\r\nContent-Type: image/png\r\n\r\n`,
      );
      const tail = new TextEncoder().encode(`\r\n--${boundary}--\r\n`);
      const whole = new Uint8Array(head.length + png.length + tail.length);
      whole.set(head, 0);
      whole.set(png, head.length);
      whole.set(tail, head.length + png.length);
      if (!session) await logIn();
      const { merchantId, storeId } = merchantAndStore();
      const query = new URLSearchParams({
        merchantId: String(merchantId),
        storeId: String(storeId),
        barCode: item,
        modelColor: String(model.colorMode),
        modelSize: String(model.diagonalInches ?? 0),
        picSize: `${model.widthPx}*${model.heightPx}`,
        itemTitle: pushId,
        parseAlgorithm: '1',
      });
      await call('POST', `${PATHS.upload}?${query}`, undefined, { boundary, base64: toBase64(whole) });
      const at = confirmed.get(code);
      if (at === undefined || transport.now() - at >= BINDING_TRUSTED_MS) {
        const found = member(await call('POST', PATHS.labelByCode, { priceTagBarCode: code }), 'itemBarCodes');
        const items: unknown[] = Array.isArray(found) ? found : [];
        if (!items.includes(item))
          await call('POST', PATHS.bind, { itemBarCode: item, priceTagCode: code, shelfNum: '', storeId });
        confirmed.set(code, transport.now());
      }
      return { pushId };
    },

    async clear(code) {
      await call('POST', PATHS.unbind, { storeId: num(settings.storeId), tagItemBinds: [{ eslBarcode: code }] });
      confirmed.delete(code);
    },

    async outcomes(cursor) {
      const day = 86400000;
      const date = (ms: number) => new Date(ms).toISOString().slice(0, 10);
      const createdTime = `${date(transport.now() - day)},${date(transport.now() + day)}`;
      const found: PushOutcome[] = [];
      let latest = cursor;
      for (let page = 0; page < LOG_MOST_PAGES; page++) {
        const data = await call('POST', `${PATHS.pushLog}?page=${page}&size=${LOG_PAGE_SIZE}`, {
          storeId: num(settings.storeId),
          createdTime,
          feedBackTimeOrder: 'desc',
        });
        const listed = member(data, 'list') ?? data;
        const entries = Array.isArray(listed) ? listed : [];
        let older = false;
        for (const entry of entries) {
          const at = member(entry, LOG_FIELDS.feedback);
          if (typeof at !== 'string' || at === '') continue;
          if (cursor !== null && at < cursor) {
            older = true;
            continue;
          }
          if (latest === null || at > latest) latest = at;
          const titles = member(entry, LOG_FIELDS.titles);
          const first = Array.isArray(titles) ? titles[0] : titles;
          if (typeof first !== 'string' || !first.startsWith(PUSH_ID_PREFIX)) continue;
          const status = num(member(entry, LOG_FIELDS.status));
          const state = outcomeOfStatus(status);
          found.push({
            pushId: first,
            code: String(member(entry, LOG_FIELDS.label) ?? ''),
            state,
            at,
            ...(state === 'refused' ? { detail: { status } } : {}),
          });
        }
        if (older || entries.length < LOG_PAGE_SIZE) break;
      }
      return { outcomes: found.reverse(), cursor: latest };
    },

    async stores() {
      return call('GET', PATHS.stores);
    },

    async locate(code, seconds) {
      await call('POST', PATHS.led, {
        storeId: num(settings.storeId),
        barCodes: [code],
        lightTime: String(seconds),
        lightColor: '1',
        lightFrequency: '1',
      });
    },
  };
}

/**
 * A connection's fingerprint: its driver is rebuilt when this changes. It covers whether a
 * password is set, never the password, which this page does not hold; a new password is told by
 * the settings' "corvanto://shelf-labels-changed".
 */
export async function connectionFingerprint(type: string, settings: unknown, passwordSet: boolean): Promise<string> {
  return sha256Hex(JSON.stringify([type, settings, passwordSet]));
}
