// What the devices tab reads, and how a failed command is told: one error toast with the
// refusal's or the failure's own message.
import { commands, type CommandError, type Envelope } from '../generated/bindings';
import type { ConnectedDevice, DeviceView, LanStatus, SettingsRead } from '../generated/records';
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

// The methods as the engine reads them; a label it left out is the method's id.
const methodsOf = (methods: SettingsRead['payments.methods']): Method[] =>
  (methods ?? []).map((m) => ({ id: m.id, label: m.label || m.id, kind: m.kind ?? '', enabled: m.enabled ?? true }));

const settle = async <T>(call: Promise<Envelope<T>>): Promise<Envelope<T>> => {
  try {
    return await call;
  } catch (failure) {
    return { status: 'error', error: { kind: 'internal', message: failure instanceof Error ? failure.message : String(failure) } };
  }
};

/** Everything the tab shows, read at once; what failed keeps `previous`'s value. */
export async function readTab(previous: TabData | null): Promise<TabData> {
  const [devices, connected, lan, settings, staff] = await Promise.all([
    settle(commands.listDevices()),
    settle(commands.connectedDevices()),
    settle(commands.lanSettings()),
    settle(commands.readSettings({ keys: ['kiosk.enabled', 'payments.methods'] })),
    settle(commands.getStaff()),
  ]);
  const firstError = lan.status === 'error' ? lan.error : devices.status === 'error' ? devices.error : null;
  return {
    devices: devices.status === 'ok' ? devices.data : previous?.devices ?? null,
    connected: connected.status === 'ok' ? connected.data : previous?.connected ?? [],
    lan: lan.status === 'ok' ? lan.data : previous?.lan ?? null,
    staffNames: staff.status === 'ok' ? new Map(staff.data.map((s) => [s.id, s.name])) : previous?.staffNames ?? new Map(),
    kioskOn: settings.status === 'ok' ? settings.data['kiosk.enabled'] === true : previous?.kioskOn ?? false,
    methods: settings.status === 'ok' ? methodsOf(settings.data['payments.methods']) : previous?.methods ?? [],
    error: firstError === null ? null : failureMessage(firstError),
  };
}

/** The paired devices: active, and neither the master nor an assistant. */
export const pairedDevices = (devices: readonly DeviceView[], masterDeviceId: string) =>
  devices.filter((d) => d.active && d.role !== 'master' && d.role !== 'agent' && d.id !== masterDeviceId);
