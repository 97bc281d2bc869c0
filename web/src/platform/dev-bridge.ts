// The stand-in for the desktop shell under `npm run dev`: a screen can be worked on in a plain
// browser. It answers the shell's plug-ins from local storage and a few commands from a small
// table; every other command fails as the program fails a command it does not have yet.
import { deliver } from '../events';
import { setTransport } from '../ipc';
import { isObject } from './guards';

const STORE = 'dev:pos-storage';

function readStore(): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(STORE) ?? '{}');
    return isObject(value) ? value : {};
  } catch {
    return {};
  }
}

const profile = {
  deviceId: '00000000-0000-7000-8000-000000000001',
  role: 'master',
  name: 'Development',
  training: null,
};

const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
  host_platform: () => 'linux',
  get_device_profile: () => profile,
  database_stats: () => ({ dbFile: 'corvanto.db', counts: { events: 12, orders: 3 } }),
  lan_status: () => 'unconfigured',
};

export function installDevBridge(): void {
  setTransport(async (cmd, args) => {
    if (cmd.startsWith('plugin:')) {
      const store = readStore();
      const key = String(args.key ?? '');
      switch (cmd) {
        case 'plugin:store|get':
          return store[key] ?? null;
        case 'plugin:store|set':
          localStorage.setItem(STORE, JSON.stringify({ ...store, [key]: args.value }));
          return null;
        case 'plugin:store|delete':
          delete store[key];
          localStorage.setItem(STORE, JSON.stringify(store));
          return null;
        case 'plugin:event|emit':
        case 'plugin:event|emit_to':
          deliver(String(args.event), args.payload);
          return null;
        case 'plugin:log|log':
          console.info(`[log ${String(args.level)}]`, args.message);
          return null;
        default:
          return null;
      }
    }
    const answer = answers[cmd];
    if (answer) return answer(args);
    throw { kind: 'internal', message: `command ${cmd} is not available in this build` };
  });
}
