// The two kinds of camera provider: a camera console that lists the cameras adopted on it, and a
// single camera reached by its RTSP address. A driver never touches the network itself: every
// request goes through `camera_http` or `camera_rtsp`, which name the provider whose stored secret
// the back end adds, so that the page never holds one.
import { commands } from '../generated/bindings';
import type { CameraHttpRequestInput, CameraHttpResponse, RtspResponse } from '../generated/records';
import { member } from '../platform/guards';
import { credentialIsSet, decodeJson, isWebPage, stillOf, type CameraProvider, type DriverField, type Still } from './settings';
import { translate } from '../i18n/i18n';

// The stored kind ids and the console's wire forms.
export const CONSOLE_TYPE = 'unifi';
export const RTSP_TYPE = 'rtsp';
export const CONSOLE_API_PATH = '/proxy/protect/integration/v1';
export const CONSOLE_KEY_HEADER = 'X-API-Key';

export type ConnectResult = { ok: boolean; message: string; cameraCount?: number; console?: { name?: string; version?: string } };
export type ListedCamera = {
  id: string;
  name: string;
  model?: string;
  online: boolean;
  fovDeg?: number;
  capabilities?: { hdr?: boolean; mic?: boolean; speaker?: boolean; detects?: string[] };
};
export type StreamSource = { url: string; transport: 'rtsp' | 'rtsps'; insecureTls: boolean };

export interface CameraDriver {
  connect(): Promise<ConnectResult>;
  listCameras(): Promise<ListedCamera[]>;
  snapshot(externalId: string, width: number): Promise<Still | null>;
  streamSource(externalId: string, quality: 'low' | 'high'): Promise<StreamSource | null>;
}

export type DriverKind = { type: string; label: string; summary: string; discovers: boolean; tlsLabel: string; fields: DriverField[] };

export const DRIVER_KINDS: readonly DriverKind[] = [
  {
    type: CONSOLE_TYPE,
    label: 'corvanto.cameras.kind_console',
    summary: 'corvanto.cameras.kind_console_summary',
    discovers: true,
    tlsLabel: 'corvanto.cameras.kind_console_tls',
    fields: [
      { key: 'host', label: 'corvanto.cameras.kind_console_host', required: true, placeholder: '192.168.1.1' },
      { key: 'apiKey', label: 'corvanto.cameras.kind_console_key', secret: true, help: 'corvanto.cameras.kind_console_key_help' },
    ],
  },
  {
    type: RTSP_TYPE,
    label: 'corvanto.cameras.kind_rtsp',
    summary: 'corvanto.cameras.kind_rtsp_summary',
    discovers: false,
    tlsLabel: 'corvanto.cameras.kind_rtsp_tls',
    fields: [
      { key: 'url', label: 'corvanto.cameras.kind_rtsp_url', required: true, splitsCredentials: true, placeholder: 'rtsp://192.168.1.64:554/Streaming/Channels/102', help: 'corvanto.cameras.kind_rtsp_url_help' },
      { key: 'username', label: 'corvanto.cameras.kind_rtsp_username', optional: true },
      { key: 'password', label: 'corvanto.cameras.kind_rtsp_password', secret: true, optional: true },
      { key: 'snapshotUrl', label: 'corvanto.cameras.kind_rtsp_snapshot', optional: true, placeholder: 'http://camera/still.jpg', help: 'corvanto.cameras.kind_rtsp_snapshot_help' },
    ],
  },
];

export const driverKind = (type: string): DriverKind | undefined => DRIVER_KINDS.find((k) => k.type === type);

/** A text and its values for `t`: the drivers' messages go through the screen's language. */
export type Said = { key: string; values?: Record<string, string | number> };

// ---- Transport -------------------------------------------------------------------------------

function failureText(error: unknown): string {
  const message = member(error, 'message');
  return member(error, 'kind') === 'internal' && typeof message === 'string' ? message : 'camera request rejected';
}

export async function cameraHttp(request: CameraHttpRequestInput): Promise<CameraHttpResponse> {
  const answer = await commands.cameraHttp({ request: { ...request, method: request.method || 'GET' } });
  if (answer.status === 'error') throw new Error(failureText(answer.error));
  return answer.data;
}

export async function cameraRtsp(request: { url: string; method: string; username?: string | null; secretOf?: string | null; timeoutMs?: number }): Promise<RtspResponse> {
  const answer = await commands.cameraRtsp({ request });
  if (answer.status === 'error') throw new Error(failureText(answer.error));
  return answer.data;
}

// ---- Console -----------------------------------------------------------------------------------

export function consoleBase(host: string): string {
  let h = host.trim().replace(/^https?:\/\//i, '');
  if (h.endsWith('/')) h = h.slice(0, -1);
  return `https://${h}${CONSOLE_API_PATH}`;
}

type Translate = (key: string, values?: Record<string, string | number>) => string;

export function consoleDriver(provider: CameraProvider, hasSecret: boolean, t: Translate): CameraDriver {
  const base = consoleBase(provider.host);
  const call = (path: string, accept = 'application/json', method = 'GET', body?: unknown) =>
    cameraHttp({
      url: base + path,
      method,
      headers: body !== undefined ? [['Accept', accept], ['Content-Type', 'application/json']] : [['Accept', accept]],
      body: body === undefined ? null : JSON.stringify(body),
      insecureTls: provider.insecureTls,
      secretOf: hasSecret ? provider.id : null,
      secretHeader: hasSecret ? CONSOLE_KEY_HEADER : null,
    });
  const listed = (answer: CameraHttpResponse): unknown[] | null => {
    if (isWebPage(answer.contentType)) return null;
    const body = decodeJson(answer.bodyBase64);
    return Array.isArray(body) ? body : null;
  };
  return {
    async connect() {
      if (!hasSecret) return { ok: false, message: t('corvanto.cameras.console_no_key') };
      let answer: CameraHttpResponse;
      try {
        answer = await call('/cameras');
      } catch (error) {
        return { ok: false, message: error instanceof Error ? error.message : String(error) };
      }
      if (isWebPage(answer.contentType)) return { ok: false, message: t('corvanto.cameras.console_web_page') };
      if (answer.status === 401 || answer.status === 403) return { ok: false, message: t('corvanto.cameras.console_key_rejected') };
      if (answer.status === 404) return { ok: false, message: t('corvanto.cameras.console_no_api') };
      if (answer.status >= 500) return { ok: false, message: t('corvanto.cameras.console_server_error', { status: answer.status }) };
      const cameras = listed(answer);
      if (cameras === null) return { ok: false, message: t('corvanto.cameras.console_unexpected', { status: answer.status }) };
      const online = cameras.map(listedCamera).filter((c): c is ListedCamera => c !== null && c.online).length;
      const result: ConnectResult = {
        ok: true,
        message: cameras.length === 0 ? t('corvanto.cameras.console_connected_none') : t(cameras.length === 1 ? 'corvanto.cameras.console_connected_single' : 'corvanto.cameras.console_connected_several', { count: cameras.length, online }),
        cameraCount: cameras.length,
      };
      const [nvrs, meta] = await Promise.all([call('/nvrs').catch(() => null), call('/meta/info').catch(() => null)]);
      const nvr = nvrs && !isWebPage(nvrs.contentType) ? decodeJson(nvrs.bodyBase64) : undefined;
      const info = meta && !isWebPage(meta.contentType) ? decodeJson(meta.bodyBase64) : undefined;
      const name = member(Array.isArray(nvr) ? nvr[0] : nvr, 'name');
      const version = member(info, 'applicationVersion');
      if (typeof name === 'string' || typeof version === 'string')
        result.console = { ...(typeof name === 'string' ? { name } : {}), ...(typeof version === 'string' ? { version } : {}) };
      return result;
    },
    async listCameras() {
      const cameras = listed(await call('/cameras'));
      return (cameras ?? []).map(listedCamera).filter((c): c is ListedCamera => c !== null);
    },
    async snapshot(externalId) {
      const answer = await call(`/cameras/${encodeURIComponent(externalId)}/snapshot`, 'image/jpeg');
      return answer.status === 200 && !isWebPage(answer.contentType) ? stillOf(answer.contentType, answer.bodyBase64) : null;
    },
    async streamSource(externalId, quality) {
      const path = `/cameras/${encodeURIComponent(externalId)}/rtsps-stream`;
      const read = (answer: CameraHttpResponse | null) => (answer && !isWebPage(answer.contentType) ? decodeJson(answer.bodyBase64) : undefined);
      const str = (v: unknown, k: string) => {
        const s = member(v, k);
        return typeof s === 'string' && s.trim() ? s.trim() : null;
      };
      let streams = read(await call(path));
      const wanted = quality === 'low' ? str(streams, 'low') ?? str(streams, 'medium') : str(streams, 'high');
      if (!wanted) {
        const made = read(await call(path, 'application/json', 'POST', { qualities: quality === 'low' ? ['high', 'low'] : ['high'] }).catch(() => null));
        if (made !== undefined) streams = made;
      }
      const order = quality === 'low' ? ['low', 'medium', 'high'] : ['high', 'medium', 'low'];
      const url = order.map((k) => str(streams, k)).find((u) => u !== null);
      if (!url) return null;
      return { url, transport: url.toLowerCase().startsWith('rtsps://') ? 'rtsps' : 'rtsp', insecureTls: provider.insecureTls };
    },
  };
}

function listedCamera(v: unknown): ListedCamera | null {
  const id = member(v, 'id');
  if (typeof id !== 'string') return null;
  const trimmed = (k: string) => {
    const s = member(v, k);
    return typeof s === 'string' ? s.trim() : '';
  };
  const model = trimmed('type');
  const connected = member(v, 'isConnected');
  const state = member(v, 'state');
  const flags = member(v, 'featureFlags');
  const camera: ListedCamera = {
    id,
    name: trimmed('name') || model || translate('corvanto.cameras.camera'),
    online: typeof connected === 'boolean' ? connected : typeof state === 'string' && state.toUpperCase() === 'CONNECTED',
  };
  if (model) camera.model = model;
  if (/G5\s*FLEX/i.test(model)) camera.fovDeg = 102;
  if (flags && typeof flags === 'object') {
    const detects = member(flags, 'smartDetectTypes');
    camera.capabilities = {
      hdr: member(flags, 'hasHdr') === true,
      mic: member(flags, 'hasMic') === true,
      speaker: member(flags, 'hasSpeaker') === true,
      ...(Array.isArray(detects) ? { detects: detects.filter((d): d is string => typeof d === 'string') } : {}),
    };
  }
  return camera;
}

// ---- RTSP camera ------------------------------------------------------------------------------

export type RtspAddress = { scheme: 'rtsp' | 'rtsps'; host: string; port: number; path: string; username: string | null; password: string | null };

const ADDRESS = /^(rtsps?):\/\/(?:([^/@]*)@)?(\[[^\]]*\]|[^/?#:]+)(?::(\d+))?([/?#].*)?$/i;

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

export function parseRtsp(text: string): RtspAddress | null {
  const m = ADDRESS.exec(text.trim());
  if (!m) return null;
  const info = m[2];
  let username: string | null = null;
  let password: string | null = null;
  if (info !== undefined) {
    const colon = info.indexOf(':');
    username = decoded(colon < 0 ? info : info.slice(0, colon));
    password = colon < 0 ? null : decoded(info.slice(colon + 1));
  }
  return { scheme: m[1]!.toLowerCase() === 'rtsps' ? 'rtsps' : 'rtsp', host: m[3]!, port: m[4] ? Number(m[4]) : 554, path: m[5] ?? '/', username, password };
}

export function cleanAddress(a: RtspAddress): string {
  return `${a.scheme}://${a.host}${a.port === 554 ? '' : `:${a.port}`}${a.path}`;
}

/**
 * A stream address that was pasted or typed with its credentials in it, split: the field keeps the
 * clean address, the user name goes to its field and the password to the back end's store.
 */
export function splitCredentials(text: string): { url: string; username: string | null; password: string | null } | null {
  const a = parseRtsp(text);
  if (!a || (a.username === null && a.password === null)) return null;
  return { url: cleanAddress(a), username: a.username, password: a.password };
}

export function rtspDriver(provider: CameraProvider, hasSecret: boolean, t: Translate): CameraDriver {
  const address = parseRtsp(provider.settings.url ?? '');
  const username = (provider.settings.username ?? '').trim() || address?.username || null;
  const secretOf = hasSecret ? provider.id : null;
  return {
    async connect() {
      if (!(provider.settings.url ?? '').trim()) return { ok: false, message: t('corvanto.cameras.rtsp_no_url') };
      if (!address) return { ok: false, message: t('corvanto.cameras.rtsp_not_rtsp') };
      const credentials = username !== null || hasSecret;
      let answer: RtspResponse;
      try {
        answer = await cameraRtsp({ url: cleanAddress(address), method: 'DESCRIBE', username, secretOf });
      } catch (error) {
        return { ok: false, message: error instanceof Error ? error.message : String(error) };
      }
      if (answer.status === 401 || answer.status === 403) return { ok: false, message: t(credentials ? 'corvanto.cameras.rtsp_rejected' : 'corvanto.cameras.rtsp_wants_login') };
      if (answer.status === 404) return { ok: false, message: t('corvanto.cameras.rtsp_no_stream', { path: address.path }) };
      if (answer.status !== 200) return { ok: false, message: t('corvanto.cameras.rtsp_answered', { status: answer.status, reason: answer.reason }) };
      const sdp = readSdp(answer.body);
      const sentences = [t(answer.authenticated ? 'corvanto.cameras.rtsp_connected_auth' : 'corvanto.cameras.rtsp_connected', { host: address.host })];
      if (sdp.codec) sentences.push(sdp.size ? t('corvanto.cameras.rtsp_streams_at', { codec: sdp.codec, size: sdp.size }) : t('corvanto.cameras.rtsp_streams', { codec: sdp.codec }));
      if (sdp.codec && sdp.codec !== 'H.264') sentences.push(t('corvanto.cameras.rtsp_not_h264'));
      if (!(provider.settings.snapshotUrl ?? '').trim()) sentences.push(t('corvanto.cameras.rtsp_no_snapshot'));
      return { ok: true, cameraCount: 1, message: sentences.join(' ') };
    },
    async listCameras() {
      if (!address) return [];
      let online = false;
      try {
        const answer = await cameraRtsp({ url: cleanAddress(address), method: 'OPTIONS', username, secretOf, timeoutMs: 2500 });
        online = answer.status === 200 || answer.status === 401;
      } catch {
        online = false;
      }
      return [{ id: provider.id, name: provider.name.trim() || address.host, online }];
    },
    async snapshot() {
      const url = (provider.settings.snapshotUrl ?? '').trim();
      if (!url) return null;
      const answer = await cameraHttp({ url, method: 'GET', headers: [['Accept', 'image/jpeg,image/*']], insecureTls: provider.insecureTls, username, secretOf });
      return answer.status === 200 && !isWebPage(answer.contentType) ? stillOf(answer.contentType, answer.bodyBase64) : null;
    },
    async streamSource() {
      if (!address) return null;
      // The address goes without its password: the back end puts the stored one into the source.
      return { url: cleanAddress(address), transport: address.scheme, insecureTls: provider.insecureTls };
    },
  };
}

/** The stream's user name and which secret the back end adds, for `camera_stream_put`. */
export function streamCredentials(provider: CameraProvider, hasSecret: boolean): { username: string | null; secretOf: string | null } {
  if (provider.type !== RTSP_TYPE) return { username: null, secretOf: null };
  const address = parseRtsp(provider.settings.url ?? '');
  return { username: (provider.settings.username ?? '').trim() || address?.username || null, secretOf: hasSecret ? provider.id : null };
}

export function readSdp(body: string): { codec: string | null; size: string | null } {
  let inVideo = false;
  let payload: string | null = null;
  let codec: string | null = null;
  let size: string | null = null;
  for (const line of body.split(/\r?\n/)) {
    if (line.startsWith('m=')) {
      inVideo = line.startsWith('m=video');
      payload = inVideo ? line.trim().split(/\s+/)[3] ?? null : null;
      continue;
    }
    if (!inVideo) continue;
    const rtpmap = /^a=rtpmap:(\S+)\s+([^/\s]+)/.exec(line);
    if (rtpmap && codec === null && (payload === null || rtpmap[1] === payload)) {
      const name = rtpmap[2]!;
      codec = /^h264$/i.test(name) ? 'H.264' : /^(h265|hevc)$/i.test(name) ? 'H.265' : name;
    }
    const dims = /^a=x-dimensions[:=]\s*(\d+)\s*,\s*(\d+)/.exec(line);
    if (dims && size === null) size = `${dims[1]}×${dims[2]}`;
  }
  return { codec, size };
}

/** The driver of a provider's kind, or null for a kind this build has none of. */
export async function driverFor(provider: CameraProvider, t: Translate, hasSecret?: boolean): Promise<CameraDriver | null> {
  if (!driverKind(provider.type)) return null;
  const held = hasSecret ?? (await credentialIsSet(provider.id));
  return provider.type === CONSOLE_TYPE ? consoleDriver(provider, held, t) : rtspDriver(provider, held, t);
}
