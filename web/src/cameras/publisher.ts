// The master's answer to the stills and streams the venue's screens ask for: the back end records
// each wish, and this loop fetches those stills from the cameras (about three a second in all),
// publishes which cameras are online, and prepares the wanted live streams. It draws nothing, and
// on any device but the master it does nothing at all.
import { toBase64 } from '../base64';
import { commands } from '../generated/bindings';
import { onEvent } from '../platform/client';
import { driverFor, streamCredentials, type CameraDriver } from './drivers';
import { buildLivePlan, credentialIsSet, readCameraSettings, type CameraProvider, type CameraSettings } from './settings';

export const STATES_KEY = 'cameras/states';
export const PASS_MS = 2000;
export const STATES_MS = 30_000;
export const STILL_WIDTH = 640;

/** The gap between two stills of one camera when `wanted` cameras share three a second. */
export const publishGapMs = (wanted: number) => Math.max(1000, Math.ceil((wanted / 3) * 1000));

const noText = (key: string) => key;

export type PublisherDeps = {
  readSettings: () => Promise<CameraSettings>;
  driver: (provider: CameraProvider) => Promise<CameraDriver | null>;
  now: () => number;
};

const realDeps: PublisherDeps = {
  readSettings: readCameraSettings,
  driver: (provider) => driverFor(provider, noText),
  now: () => Date.now(),
};

/** Starts the loops on a master; answers the function that stops them. */
export function startCameraPublisher(profile: { role: string | null; deviceId: string | null }, deps: PublisherDeps = realDeps): () => void {
  const { role } = profile;
  if (role !== 'master') return () => undefined;
  let stopped = false;
  let settings: CameraSettings | null = null;
  let stillsRunning = false;
  const lastFetch = new Map<string, number>();
  const on = () => !stopped && settings !== null && settings.enabled;

  const find = (key: string) => {
    const entry = settings?.registry.find((e) => e.id === key);
    const provider = entry ? settings?.providers.find((p) => p.id === entry.providerId) : undefined;
    return entry && provider ? { entry, provider } : null;
  };

  async function stillsPass(): Promise<void> {
    if (stillsRunning || !on()) return;
    const asked = await commands.cameraFramesWanted().catch(() => null);
    if (!asked || asked.status !== 'ok') return;
    const wanted = asked.data.filter((k) => k !== STATES_KEY);
    if (wanted.length === 0) return;
    stillsRunning = true;
    try {
      const gap = publishGapMs(wanted.length);
      const start = deps.now();
      for (const key of wanted) {
        if (stopped) return;
        const last = lastFetch.get(key);
        if (last !== undefined && start - last < gap) continue;
        const found = find(key);
        if (!found) continue;
        lastFetch.set(key, deps.now());
        try {
          const driver = await deps.driver(found.provider);
          const still = driver ? await driver.snapshot(found.entry.externalId, STILL_WIDTH) : null;
          if (!still) continue;
          const comma = still.dataUri.indexOf(',');
          const type = still.dataUri.slice(5, comma).replace(';base64', '') || 'image/jpeg';
          const body = still.dataUri.slice(comma + 1);
          if (comma > 0 && body) await commands.cameraFramePublish({ key, contentType: type, bodyBase64: body });
        } catch {
          // A camera that cannot be reached has no new still; its viewers show the last one's age.
        }
      }
    } finally {
      stillsRunning = false;
    }
  }

  async function publishStates(): Promise<void> {
    if (!on() || !settings) return;
    const states: Record<string, boolean> = {};
    for (const provider of settings.providers) {
      if (stopped) return;
      try {
        const driver = await deps.driver(provider);
        for (const camera of driver ? await driver.listCameras() : []) states[camera.id] = camera.online;
      } catch {
        // A provider that fails tells nothing.
      }
    }
    if (stopped) return;
    await commands.cameraFramePublish({ key: STATES_KEY, contentType: 'application/json', bodyBase64: toBase64(new TextEncoder().encode(JSON.stringify(states))) }).catch(() => undefined);
  }

  async function streamsPass(): Promise<void> {
    if (!on() || !settings) return;
    const asked = await commands.cameraStreamsWanted().catch(() => null);
    if (!asked || asked.status !== 'ok' || asked.data.length === 0) return;
    const plan = await buildLivePlan(settings, { deviceId: profile.deviceId, role });
    if (!plan.live) return;
    for (const key of asked.data) {
      if (stopped) return;
      const found = find(key);
      if (!found) continue;
      try {
        const driver = await deps.driver(found.provider);
        const source = driver ? await driver.streamSource(found.entry.externalId, found.entry.quality ?? 'high') : null;
        if (!source) continue;
        const credentials = streamCredentials(found.provider, await credentialIsSet(found.provider.id));
        const put = await commands.cameraStreamPut({ request: { name: key, url: source.url, insecureTls: source.insecureTls !== false, baseUrl: plan.baseUrl, ...credentials } });
        if (put.status !== 'ok') continue;
        const status = await commands.cameraStreamStatus({ baseUrl: plan.baseUrl });
        await commands.cameraStreamMarkReady({ key, baseUrl: status.baseUrl });
      } catch {
        // Not marked ready: the viewers waiting on it give up by themselves.
      }
    }
  }

  const readSettings = () =>
    deps.readSettings().then(
      (read) => {
        if (!stopped) settings = read;
      },
      () => undefined,
    );
  void readSettings().then(() => publishStates());
  const timers = [
    globalThis.setInterval(() => void stillsPass(), PASS_MS),
    globalThis.setInterval(() => void streamsPass(), PASS_MS),
    globalThis.setInterval(() => void publishStates(), STATES_MS),
    globalThis.setInterval(() => void readSettings(), STATES_MS),
  ];
  // A manager's change (cameras switched on, a camera added) takes effect at once rather than at
  // the next re-read.
  const unheard = onEvent('config.updated', () => void readSettings(), () => void readSettings());
  return () => {
    stopped = true;
    unheard();
    for (const timer of timers) globalThis.clearInterval(timer);
  };
}
