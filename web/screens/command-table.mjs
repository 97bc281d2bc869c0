// The stand-in bridge's view of the command table (app/commands/commands.table, from which the
// program's dispatcher and the page's bindings are generated): a call the program would refuse is
// refused here with the dispatcher's own words, so a page test cannot pass on a command name or
// argument key the program does not have.
import { readFileSync } from 'node:fs';

/** Each command's argument keys, and whether each may be absent; from the table's text or file. */
export function readCommandTable(text = readFileSync(new URL('../../app/commands/commands.table', import.meta.url), 'utf8')) {
  const table = {};
  for (const line of text.split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words.length < 4 || line.startsWith('#') || !['sync', 'async', 'outbound'].includes(words[1])) continue;
    table[words[0]] = words.slice(4).map((arg) => {
      const key = arg.slice(0, arg.indexOf(':'));
      // A type may carry a mark after it ("text?@actor"); the mark says nothing of presence.
      const type = arg.slice(arg.indexOf(':') + 1).replace(/@\w+$/, '');
      return { key, optional: type.endsWith('?') };
    });
  }
  return table;
}

/** What the dispatcher answers a call it refuses before any handler runs, or null. */
export function refusal(table, cmd, payload) {
  const args = table[cmd];
  if (!args) return `Command ${cmd} not found`;
  for (const { key, optional } of args) {
    if (!optional && !(key in payload)) {
      return `invalid args \`${key}\` for command \`${cmd}\`: command ${cmd} missing required key ${key}`;
    }
  }
  // The program ignores a key it does not take; here it is a fault of the calling page.
  const unknown = Object.keys(payload).find((key) => !args.some((arg) => arg.key === key));
  return unknown === undefined ? null : `invalid args \`${unknown}\` for command \`${cmd}\`: no such key`;
}

/** The answer of a command the table has but this build does not. */
export const notBuilt = (cmd) => `command ${cmd} is not available in this build`;
