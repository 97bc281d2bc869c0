// The live player's preparation: which way this web view can play, how the stream reaches this
// device (the master's relay, or a restreamer this device may use), and the stream's registration.
// The media socket and the peer connection themselves are driven by the view.
import { commands } from '../generated/bindings';
import { member } from '../platform/guards';
import type { LivePlan } from './rules';
import { driverFor, streamCredentials } from './drivers';
import { credentialIsSet, type CameraEntry, type CameraProvider } from './settings';

export type Transport = 'webrtc' | 'mse';
export type Phase = 'idle' | 'connecting' | 'live' | 'unavailable';

export const LIVE_FAILED_KEY = 'corvanto' + '.cameras.live_failed';
export const RELAY_ASKS = 8;
export const RELAY_WAIT_MS = 500;

const CODECS = ['avc1.640029', 'avc1.64002A', 'avc1.640033', 'avc1.42E01E', 'hvc1.1.6.L153.B0', 'mp4a.40.2', 'opus'];

/** The codecs this web view's media source takes, as the media socket's offer. */
export function codecOffer(supported: (type: string) => boolean): string {
  return CODECS.filter((c) => supported(`video/mp4; codecs="${c}"`)).join(',');
}

export function chooseTransport(view: { peer: boolean; mediaSource: boolean }): Transport | null {
  if (view.peer) return 'webrtc';
  if (view.mediaSource) return 'mse';
  return null;
}

export function thisView(): { peer: boolean; mediaSource: boolean } {
  const ms = typeof MediaSource !== 'undefined' ? MediaSource : undefined;
  return { peer: typeof RTCPeerConnection !== 'undefined', mediaSource: ms !== undefined && typeof ms.isTypeSupported === 'function' };
}

export type Prepared = { ok: true; transport: Transport; wsUrl: string | null; baseUrl: string | null } | { ok: false; message: { key: string; values?: Record<string, string> } | { text: string } };

type Deps = {
  view: { peer: boolean; mediaSource: boolean };
  plan: () => Promise<LivePlan>;
  wait: (ms: number) => Promise<void>;
  /** Whether the start has been overtaken (the view closed, live switched off). */
  gone: () => boolean;
};

const internalText = (error: unknown): string | null => {
  const message = member(error, 'message');
  return member(error, 'kind') === 'internal' && typeof message === 'string' && message ? message : null;
};

/** Everything before playing: a way to play, the plan, and a stream ready to be opened. */
export async function prepareLive(entry: CameraEntry, provider: CameraProvider | null, deps: Deps): Promise<Prepared | null> {
  const transport = chooseTransport(deps.view);
  if (!transport) return { ok: false, message: { key: 'corvanto.cameras.video_cannot_play' } };
  const plan = await deps.plan();
  if (deps.gone()) return null;
  if (!plan.live) return { ok: false, message: plan.reason ?? { key: 'corvanto.cameras.video_unavailable_here' } };
  if (plan.relayed) {
    for (let ask = 0; ask < RELAY_ASKS; ask++) {
      const answer = await commands.cameraStreamRelay({ key: entry.id }).catch(() => null);
      if (deps.gone()) return null;
      if (answer?.status === 'ok' && answer.data.ready) return { ok: true, transport, wsUrl: answer.data.wsUrl, baseUrl: plan.baseUrl };
      await deps.wait(RELAY_WAIT_MS);
      if (deps.gone()) return null;
    }
    return { ok: false, message: { key: 'corvanto.cameras.not_made_available' } };
  }
  if (!provider) return { ok: false, message: { key: 'corvanto.cameras.no_live_stream' } };
  const hasSecret = await credentialIsSet(provider.id);
  const driver = await driverFor(provider, (k) => k, hasSecret);
  const source = driver ? await driver.streamSource(entry.externalId, entry.quality ?? 'high').catch(() => null) : null;
  if (deps.gone()) return null;
  if (!source) return { ok: false, message: { key: 'corvanto.cameras.no_live_stream' } };
  const put = await commands.cameraStreamPut({ request: { name: entry.id, url: source.url, insecureTls: source.insecureTls !== false, baseUrl: plan.baseUrl, ...streamCredentials(provider, hasSecret) } });
  if (deps.gone()) return null;
  if (put.status === 'error') {
    const text = internalText(put.error);
    return { ok: false, message: text ? { text } : { key: 'corvanto.cameras.stream_refused' } };
  }
  if (transport === 'webrtc') return { ok: true, transport, wsUrl: null, baseUrl: plan.baseUrl };
  const socket = await commands.cameraStreamSocket({ name: entry.id, baseUrl: plan.baseUrl });
  if (deps.gone()) return null;
  if (socket.status === 'error') {
    const text = internalText(socket.error);
    return { ok: false, message: text ? { text } : { key: 'corvanto.cameras.video_unavailable' } };
  }
  return { ok: true, transport, wsUrl: socket.data, baseUrl: plan.baseUrl };
}

export function liveFailedBefore(): boolean {
  try {
    return window.sessionStorage.getItem(LIVE_FAILED_KEY) === '1';
  } catch {
    return false;
  }
}

export function markLiveFailed(failed: boolean): void {
  try {
    if (failed) window.sessionStorage.setItem(LIVE_FAILED_KEY, '1');
    else window.sessionStorage.removeItem(LIVE_FAILED_KEY);
  } catch {
    // The flag lasts as long as it can.
  }
}
