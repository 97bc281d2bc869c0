// The stand-in for the program's bridge in page tests: answers the shell's plug-ins (the key-value
// store in memory, events, the log) and the commands a test gives handlers for. A call the
// program's dispatcher would refuse (a name or an argument key the command table lacks) is refused
// with the dispatcher's words, and a command the table has but the test does not answer fails as
// a command this build lacks.
import tableText from '../../../app/commands/commands.table?raw';
import { notBuilt, readCommandTable, refusal } from '../../screens/command-table.mjs';
import { deliver } from '../events';
import { setTransport } from '../ipc';

const table = readCommandTable(tableText);

/** Answers a call's arguments; a thrown value is the command's failure. */
export type Handler = (args: Record<string, unknown>) => unknown;
export type Call = { cmd: string; args: Record<string, unknown> };

export type StandIn = {
  calls: Call[];
  store: Map<string, unknown>;
  /** The calls of one command, in order. */
  callsOf(cmd: string): Record<string, unknown>[];
  /** Replaces or adds answers. */
  answer(handlers: Record<string, Handler>): void;
};

export function installStandIn(handlers: Record<string, Handler> = {}, store: Record<string, unknown> = {}): StandIn {
  const answers: Record<string, Handler> = { ...handlers };
  const kept = new Map(Object.entries(store));
  const calls: Call[] = [];
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd.startsWith('plugin:')) {
      const key = String(args.key ?? '');
      switch (cmd) {
        case 'plugin:store|get':
          return kept.has(key) ? kept.get(key) : null;
        case 'plugin:store|set':
          kept.set(key, args.value);
          return null;
        case 'plugin:store|delete':
          kept.delete(key);
          return null;
        case 'plugin:event|emit':
        case 'plugin:event|emit_to':
          deliver(String(args.event), args.payload);
          return null;
        default:
          return null;
      }
    }
    const refused = refusal(table, cmd, args);
    if (refused !== null) throw refused;
    const handler = answers[cmd];
    // Settings read together are answered key by key, by the test's own reader of one key.
    const one = answers.get_venue_config;
    if (!handler && cmd === 'get_venue_configs' && one && Array.isArray(args.keys)) return Promise.all(args.keys.map((key) => one({ key })));
    if (!handler) throw { kind: 'internal', message: notBuilt(cmd) };
    return handler(args);
  });
  return {
    calls,
    store: kept,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    answer: (more) => Object.assign(answers, more),
  };
}

/**
 * A `read_settings` answer over stored texts of plain-JSON settings (the pages' own rows), as the
 * engine reads them: blank or absent is nothing, text that is no JSON fails the read; `typed`
 * answers the other keys as the engine's readers would.
 */
export function storedJsonReads(stored: Record<string, string>, typed: Record<string, unknown> = {}): Handler {
  return (args) => Object.fromEntries((Array.isArray(args.keys) ? args.keys.map(String) : []).map((key) => {
    if (key in typed) return [key, typed[key]];
    const text = stored[key];
    if (text === undefined || text.trim() === '') return [key, null];
    try {
      return [key, JSON.parse(text)];
    } catch {
      throw { kind: 'internal', message: `venue_config ${key} is not readable JSON` };
    }
  }));
}
