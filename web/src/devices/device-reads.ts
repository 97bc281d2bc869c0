// What the devices tab reads, and how a failed command is told: one error toast with the
// refusal's or the failure's own message.
import { commands, type CommandError, type Envelope } from '../generated/bindings';
import type { ConnectedDevice, DeviceView, LanStatus } from '../generated/records';
import { isObject } from '../platform/guards';
import { showToast } from '../platform/toasts';
import { version as APP_VERSION } from '../../package.json';

export const OUR_VERSION: string = APP_VERSION;

export type Method = { id: string; label: string; kind: string; enabled: boolean };

export type TabData = {
  devices: DeviceView[] | null;
  connected: ConnectedDevice[];
  lan: LanStatus | null;
  staffNames: Map<string, string>;
  kioskOn: boolean;
  methods: Method[];
  error: string | null;
};

export const failureMessage = (error: CommandError) => (typeof error === 'string' ? error : error.kind === 'rejected' ? error.rejection.message : error.message);

/** Shows a failed command's message as an error toast; answers the data, or null on a failure. */
export async function toasted<T>(call: Promise<Envelope<T>>): Promise<{ ok: true; data: T } | { ok: false }> {
  try {
    const result = await call;
    if (result.status === 'ok') return { ok: true, data: result.data };
    showToast({ tone: 'error', title: failureMessage(result.error) });
  } catch (failure) {
    showToast({ tone: 'error', title: failure instanceof Error ? failure.message : String(failure) });
  }
  return { ok: false };
}

function methodsOf(text: string | null): Method[] {
  if (!text) return [];
  try {
    const list: unknown = JSON.parse(text);
    if (!Array.isArray(list)) return [];
    return list.flatMap((m: unknown): Method[] => {
      if (!isObject(m)) return [];
      const entry = m;
      if (typeof entry.id !== 'string') return [];
      const label = typeof entry.label === 'string' ? entry.label : entry.id;
      return [{ id: entry.id, label, kind: typeof entry.kind === 'string' ? entry.kind : '', enabled: entry.enabled !== false }];
    });
  } catch {
    return [];
  }
}

const settle = async <T>(call: Promise<Envelope<T>>): Promise<Envelope<T>> => {
  try {
    return await call;
  } catch (failure) {
    return { status: 'error', error: { kind: 'internal', message: failure instanceof Error ? failure.message : String(failure) } };
  }
};

/** Everything the tab shows, read at once; what failed keeps `previous`'s value. */
export async function readTab(previous: TabData | null): Promise<TabData> {
  const [devices, connected, lan, kiosk, staff, methods] = await Promise.all([
    settle(commands.listDevices()),
    settle(commands.connectedDevices()),
    settle(commands.lanSettings()),
    settle(commands.getVenueConfig({ key: 'kiosk.enabled' })),
    settle(commands.getStaff()),
    settle(commands.getVenueConfig({ key: 'payments.methods' })),
  ]);
  const firstError = lan.status === 'error' ? lan.error : devices.status === 'error' ? devices.error : null;
  return {
    devices: devices.status === 'ok' ? devices.data : previous?.devices ?? null,
    connected: connected.status === 'ok' ? connected.data : previous?.connected ?? [],
    lan: lan.status === 'ok' ? lan.data : previous?.lan ?? null,
    staffNames: staff.status === 'ok' ? new Map(staff.data.map((s) => [s.id, s.name])) : previous?.staffNames ?? new Map(),
    kioskOn: kiosk.status === 'ok' ? kiosk.data === 'true' : previous?.kioskOn ?? false,
    methods: methods.status === 'ok' ? methodsOf(methods.data) : previous?.methods ?? [],
    error: firstError === null ? null : failureMessage(firstError),
  };
}

/** The paired devices: active, and neither the master nor an assistant. */
export const pairedDevices = (devices: readonly DeviceView[], masterDeviceId: string) =>
  devices.filter((d) => d.active && d.role !== 'master' && d.role !== 'agent' && d.id !== masterDeviceId);
