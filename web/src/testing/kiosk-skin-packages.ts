// Test packages built the way a designer builds them, with Debian's zip, and films made with
// ffmpeg; film lengths and frames are read back with ffprobe in place of the web view. Node only.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

import type { FilmProbe } from '../kiosk/skins/package';

export const PNG = Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82]);
export const WOFF2 = new TextEncoder().encode('wOF2\u0000\u0001\u0000\u0000font');
export const SVG = (body = '<rect width="10" height="10"/>') => `<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">${body}</svg>`;

export type PackageFiles = Record<string, string | Uint8Array>;

/** Zips the files (folders made as needed, so the archive holds folder entries too); `stored` keeps them uncompressed. */
export function zipPackage(files: PackageFiles, options: { stored?: boolean } = {}): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), 'skin-'));
  try {
    const root = join(dir, 'p');
    mkdirSync(root);
    for (const [path, content] of Object.entries(files)) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), content);
    }
    execFileSync('zip', ['-q', '-X', '-r', ...(options.stored ? ['-0'] : []), join(dir, 'out.zip'), '.'], { cwd: root });
    return new Uint8Array(readFileSync(join(dir, 'out.zip')));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export const manifest = (extra: Record<string, unknown> = {}) => JSON.stringify({ contract: 1, id: 'harbour', name: 'Harbour', ...extra });

/** A film of the given length and frame, made by ffmpeg from a flat colour at five frames a second.
 * One encoding thread: the encoders' threads wait for each other by spinning, which on a loaded
 * machine burned several times the encoding's own time. */
export function makeFilm(seconds: number, width: number, height: number, container: 'mp4' | 'webm'): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), 'film-'));
  try {
    const out = join(dir, `film.${container}`);
    const codec = container === 'mp4' ? ['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p'] : ['-c:v', 'libvpx', '-deadline', 'realtime', '-b:v', '50k'];
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `color=c=0x9A5E43:s=${width}x${height}:r=5`, '-t', String(seconds), ...codec, '-threads', '1', '-an', out]);
    return new Uint8Array(readFileSync(out));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** What ffprobe reads of a film, standing in for the web view's metadata loading. */
export const ffprobeFilm: FilmProbe = async ({ bytes, contentType }) => {
  const dir = mkdtempSync(join(tmpdir(), 'probe-'));
  try {
    const file = join(dir, contentType === 'video/webm' ? 'f.webm' : 'f.mp4');
    writeFileSync(file, bytes);
    const out = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height:format=duration', '-of', 'json', file]);
    const facts = JSON.parse(out.toString()) as { streams?: { width: number; height: number }[]; format?: { duration?: string } };
    const stream = facts.streams?.[0];
    const seconds = Number(facts.format?.duration);
    return stream && Number.isFinite(seconds) ? { seconds, width: stream.width, height: stream.height } : null;
  } catch {
    return null;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
};
