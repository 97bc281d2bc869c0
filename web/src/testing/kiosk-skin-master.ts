// A master's settings, image cache and kiosk media store in memory, behind the page's bridge, for
// page tests of installing and wearing skins. Settings writes keep the engine's 64 KiB bound.
import { installStandIn, type StandIn } from './bridge';

export type FakeMaster = {
  bridge: StandIn;
  settings: Map<string, string>;
  images: Map<string, string>;
  /** Films held, by digest, as Base64 pieces joined. */
  films: Map<string, Uint8Array>;
  /** Films a kiosk media fetch can pull (those the master holds, as a kiosk sees them). */
  remote: Map<string, Uint8Array>;
  /** Called as a setting is read, just before and just after its value is taken: another window may write there. */
  onRead: ((key: string, when: 'before' | 'after') => Promise<void> | void) | null;
};

export function fakeMaster(settings: Record<string, string> = {}): FakeMaster {
  const master: FakeMaster = {
    bridge: null as unknown as StandIn,
    settings: new Map(Object.entries(settings)),
    images: new Map(),
    films: new Map(),
    remote: new Map(),
    onRead: null,
  };
  const building = new Map<string, Uint8Array[]>();
  const write = (args: Record<string, unknown>) => {
    const entries = args.entries as [string, string][];
    if (entries.some(([, v]) => new TextEncoder().encode(v).length > 65_536)) throw { kind: 'rejected', code: 'INVARIANT', message: 'the setting is larger than 64 KiB' };
    for (const [k, v] of entries) master.settings.set(k, v);
    return [];
  };
  master.bridge = installStandIn({
    get_venue_config: async (args) => {
      await master.onRead?.(String(args.key), 'before');
      const value = master.settings.get(String(args.key)) ?? null;
      await master.onRead?.(String(args.key), 'after');
      return value;
    },
    // As the engine reads the skin settings: the worn skin's hash as stored, the others as plain
    // JSON (blank is nothing, text that is no JSON fails the read).
    read_settings: async (args) => {
      const read: Record<string, unknown> = {};
      for (const key of args.keys as string[]) {
        await master.onRead?.(key, 'before');
        const text = master.settings.get(key) ?? null;
        await master.onRead?.(key, 'after');
        if (key === 'kiosk.skin' || text === null) read[key] = text;
        else if (text.trim() === '') read[key] = null;
        else {
          try {
            read[key] = JSON.parse(text);
          } catch {
            throw { kind: 'internal', message: `venue_config ${key} is not readable JSON` };
          }
        }
      }
      return read;
    },
    set_venue_config: write,
    set_venue_config_as: write,
    get_business_date: () => '2025-12-31',
    images_put: (args) => {
      master.images.set(String(args.url), `data:${String(args.contentType)};base64,${String(args.base64)}`);
      return null;
    },
    images_get_full: (args) => master.images.get(String(args.url)) ?? null,
    images_delete: (args) => master.images.delete(String(args.url)),
    kiosk_media_held: (args) => (args.shas as string[]).filter((s) => master.films.has(s)).map((s) => [s, master.films.get(s)!.length]),
    kiosk_media_begin: (args) => {
      building.set(String(args.sha), []);
      return null;
    },
    kiosk_media_append: (args) => {
      const pieces = building.get(String(args.sha))!;
      // A plain loop: Uint8Array.from over the text with a function took most of a film test's time.
      const raw = atob(String(args.base64));
      const bytes = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
      const at = pieces.reduce((n, p) => n + p.length, 0);
      if (at !== args.offset) throw { kind: 'rejected', code: 'INVARIANT', message: 'offset' };
      pieces.push(bytes);
      return at + bytes.length;
    },
    kiosk_media_finish: (args) => {
      const pieces = building.get(String(args.sha))!;
      const whole = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
      let at = 0;
      for (const p of pieces) {
        whole.set(p, at);
        at += p.length;
      }
      master.films.set(String(args.sha), whole);
      return true;
    },
    kiosk_media_read: (args) => {
      const film = master.films.get(String(args.sha));
      if (!film) return null;
      const piece = film.subarray(Number(args.offset), Number(args.offset) + Number(args.len));
      // Node's own encoder: a string grown a byte at a time, or Node's btoa, took most of a film test's time.
      return Buffer.from(piece.buffer, piece.byteOffset, piece.length).toString('base64');
    },
    kiosk_media_fetch: (args) => {
      const film = master.remote.get(String(args.sha));
      if (!film) return false;
      master.films.set(String(args.sha), film);
      return true;
    },
    kiosk_media_prune: (args) => {
      let n = 0;
      for (const sha of [...master.films.keys()]) if (!(args.keep as string[]).includes(sha)) {
        master.films.delete(sha);
        n++;
      }
      return n;
    },
  });
  return master;
}
