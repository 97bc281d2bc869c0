// Every translation key written literally in the code has its English text: a screen never shows
// a bare key because someone forgot the table.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import en from './locales/en.json';

const GROUPS = 'corvanto|common|receipt|report|stock|bag|kot|update';
// A quoted key; a text ending in "." or "_" is a key base that code completes, and file and host
// names that happen to start like a group are not keys.
const LITERAL = new RegExp(`['"\`]((?:${GROUPS})\\.[a-z0-9_]+(?:\\.[a-z0-9_]+)*)['"\`]`, 'g');

function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === 'generated' ? [] : sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

// Command and event kinds ("receipt.record_print", "receipt.printed") are written like keys but
// are the engine's names.
const COMMAND_KINDS = (() => {
  const records = readFileSync(join(__dirname, '..', 'generated', 'records.ts'), 'utf8');
  const blocks = ['CommandPayloads', 'EventPayloads'].map((name) => new RegExp(`export type ${name} = \\{([^}]*)\\}`).exec(records)?.[1] ?? '');
  return new Set(blocks.flatMap((block) => [...block.matchAll(/"([a-z_.]+)":/g)].map((m) => m[1])));
})();

function english(key: string): unknown {
  return key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], en);
}

describe('English texts', () => {
  it('hold every key the code writes literally', () => {
    const missing: string[] = [];
    for (const file of sources(join(__dirname, '..'))) {
      for (const [, key] of readFileSync(file, 'utf8').matchAll(LITERAL)) {
        if (!key || /\.(db|com|json|png|svg|pem|yaml)$/.test(key) || COMMAND_KINDS.has(key)) continue;
        if (typeof english(key) !== 'string' && typeof english(`${key}_one`) !== 'string') missing.push(`${file}: ${key}`);
      }
    }
    expect(missing).toEqual([]);
  });
});
