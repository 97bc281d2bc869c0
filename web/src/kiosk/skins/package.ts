// A ".corvantokiosk" package read from its bytes: unpacked as a stream with every limit checked as
// it goes, each file the manifest names sorted by what its first bytes say it is, SVG pictures
// searched for anything that is not a drawing, films measured by the web view, and the colours
// measured for contrast. Problems with the files are all gathered, so a designer fixes them in one pass.
import { Unzip, UnzipInflate, type UnzipFile } from 'fflate';

import { joinBytes } from '../../bytes';
import { isSkinPath, readKioskSkinManifest, type KioskSkin, type Refusal } from '../../skin/manifest';
import type { KioskSkinLook } from '../look';
import { dataUri, sha256Hex, strictUtf8 } from './bytes';
import type { KioskSkinWarning } from './messages';
import { prepareSkinCss, scopeKioskSkinStylesheet } from './stylesheet';

export const MAX_PACKAGE_BYTES = 314_572_800;
export const MAX_UNPACKED_BYTES = 419_430_400;
export const MAX_FILES = 200;
export const MAX_MANIFEST_BYTES = 262_144;
const MAX_BY_CLASS = { image: 20_971_520, font: 2_097_152, video: 83_886_080 } as const;
const MAX_FILM_SECONDS = 60;
const MAX_FILM_SIDE = 1920;

type FileClass = 'image' | 'font' | 'video';
export type FileKind = 'png' | 'jpeg' | 'webp' | 'svg' | 'woff2' | 'mp4' | 'webm';
const KINDS: Record<FileKind, { class: FileClass; contentType: string }> = {
  png: { class: 'image', contentType: 'image/png' },
  jpeg: { class: 'image', contentType: 'image/jpeg' },
  webp: { class: 'image', contentType: 'image/webp' },
  svg: { class: 'image', contentType: 'image/svg+xml' },
  woff2: { class: 'font', contentType: 'font/woff2' },
  mp4: { class: 'video', contentType: 'video/mp4' },
  webm: { class: 'video', contentType: 'video/webm' },
};

export type SkinFile = { path: string; kind: Exclude<FileKind, 'mp4' | 'webm'> | 'css'; contentType: string; bytes: Uint8Array };
export type SkinFilm = { path: string; kind: 'mp4' | 'webm'; contentType: string; bytes: Uint8Array; sha: string };
export type KioskSkinPackage = { skin: KioskSkin; files: SkinFile[]; media: SkinFilm[]; warnings: KioskSkinWarning[] };
export type PackageReading = ({ ok: true } & KioskSkinPackage) | { ok: false; refusals: Refusal[] };
export type FilmFacts = { seconds: number; width: number; height: number };
export type FilmProbe = (film: { bytes: Uint8Array; contentType: string }) => Promise<FilmFacts | null>;

const ascii = (bytes: Uint8Array, from: number, to: number) => String.fromCharCode(...bytes.subarray(from, to));
const SVG_START = /^(<\?xml[^>]*\?>\s*)?(<!--[\s\S]*?-->\s*)*(<!doctype[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*<svg[\s>]/i;

/** What a file is, told by its first bytes; null when it is none of the kinds a skin may carry. */
export function sniffSkinFile(bytes: Uint8Array): FileKind | null {
  const at = (i: number) => bytes[i];
  if (at(0) === 137 && at(1) === 80 && at(2) === 78 && at(3) === 71) return 'png';
  if (at(0) === 255 && at(1) === 216 && at(2) === 255) return 'jpeg';
  if (bytes.length >= 12 && ascii(bytes, 0, 4) === 'RIFF' && ascii(bytes, 8, 12) === 'WEBP') return 'webp';
  if (bytes.length >= 4 && ascii(bytes, 0, 4) === 'wOF2') return 'woff2';
  if (bytes.length >= 8 && ascii(bytes, 4, 8) === 'ftyp') return 'mp4';
  if (at(0) === 26 && at(1) === 69 && at(2) === 223 && at(3) === 163) return 'webm';
  const head = new TextDecoder('utf-8').decode(bytes.subarray(0, 2048)).replace(/^\uFEFF/, '').replace(/^\s+/, '');
  return SVG_START.test(head) ? 'svg' : null;
}

const element = (names: string) => new RegExp(`<\\s*(${names})[\\s>/]`, 'i');
const SVG_HAZARDS: [RegExp, string][] = [
  [element('script'), '<script>'],
  [element('foreignObject'), '<foreignObject>'],
  [element('iframe|object|embed|audio|video|animate|set|animateTransform|animateMotion|handler|listener'), 'an element that is not a drawing'],
  [/<!ENTITY/i, '<!ENTITY>'],
  [/<\?xml-stylesheet/i, '<?xml-stylesheet?>'],
  [/\son[a-z]+\s*=/i, 'an event attribute (on…=)'],
  [/javascript\s*:/i, 'javascript:'],
  [/(?:xlink:)?href\s*=\s*["'](?!#)/i, 'a link that leaves the file (href)'],
  [/url\(\s*(?!["']?#)/i, 'url() that leaves the file'],
  [/@import/i, '@import'],
  [element('image'), '<image>'],
];

/** The label of the first hazard an SVG picture holds, or null. The page shows skin SVGs only as images, where no script runs, so this is a second wall. */
export function findSvgHazard(bytes: Uint8Array): string | null {
  const text = new TextDecoder('utf-8').decode(bytes);
  return SVG_HAZARDS.find(([pattern]) => pattern.test(text))?.[1] ?? null;
}

export function relativeLuminance(colour: string): number {
  let digits = colour.slice(1);
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join('');
  const channel = (i: number) => {
    const c = parseInt(digits.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

export function contrastRatio(a: string, b: string): number {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

const PAIRS: [string, string, number][] = [
  ['text', 'background', 4.5], ['text', 'surface', 4.5], ['text', 'surface-raised', 4.5],
  ['text-muted', 'background', 4.5], ['text-muted', 'surface', 4.5], ['text-muted', 'surface-raised', 4.5],
  ['primary-contrast', 'primary', 4.5], ['primary-contrast', 'primary-strong', 4.5], ['primary', 'background', 3],
];

export type ContrastFailure = { theme: string; ink: string; ground: string; inkColour: string; groundColour: string; ratio: number; min: number };

export function checkSkinContrast(skin: KioskSkin, base: KioskSkin): ContrastFailure[] {
  const failures: ContrastFailure[] = [];
  for (const theme of skin.themes) {
    const colour = (token: string) => skin.tokens[theme]?.[token] ?? base.tokens[theme]?.[token];
    for (const [ink, ground, min] of PAIRS) {
      const inkColour = colour(ink);
      const groundColour = colour(ground);
      if (!inkColour || !groundColour) continue;
      const ratio = contrastRatio(inkColour, groundColour);
      if (ratio < min) failures.push({ theme, ink, ground, inkColour, groundColour, ratio: Math.floor(ratio * 100) / 100, min });
    }
  }
  return failures;
}

type Unpacked = { ok: true; entries: Map<string, Uint8Array> } | { ok: false; refusal: Refusal };

/** Unpacks from memory as a stream; the first limit crossed ends it. */
function unpack(bytes: Uint8Array): Unpacked {
  const entries = new Map<string, Uint8Array>();
  let refusal: Refusal | null = null;
  let files = 0;
  let total = 0;
  let claimed = 0;
  const unzip = new Unzip((file: UnzipFile) => {
    if (refusal || file.name.endsWith('/')) return;
    files++;
    if (files > MAX_FILES) {
      refusal = { reason: 'too_many_files', max: MAX_FILES };
      return;
    }
    if (!isSkinPath(file.name)) {
      refusal = { reason: 'archive_path_invalid', path: String(file.name).slice(0, 200) };
      return;
    }
    const chunks: Uint8Array[] = [];
    // A file whose size the archive states is copied straight into one array of that size, so a
    // large film is not held twice (its pieces and their join). The stated sizes are the archive's
    // word only: together they are held to the unpacked limit, and a file that runs past its
    // stated size is gathered in pieces after all.
    const stated = file.originalSize ?? 0;
    let whole: Uint8Array | null = null;
    let filled = 0;
    if (stated > 0 && claimed + stated <= MAX_UNPACKED_BYTES) {
      claimed += stated;
      whole = new Uint8Array(stated);
    }
    file.ondata = (error, chunk, final) => {
      if (refusal) return;
      if (error) {
        refusal = { reason: 'not_an_archive' };
        return;
      }
      total += chunk.length;
      if (total > MAX_UNPACKED_BYTES) {
        refusal = { reason: 'unpacked_too_large', max: MAX_UNPACKED_BYTES };
        file.terminate();
        return;
      }
      if (whole && filled + chunk.length <= whole.length) {
        whole.set(chunk, filled);
        filled += chunk.length;
      } else {
        if (whole) chunks.push(whole.subarray(0, filled));
        whole = null;
        chunks.push(chunk);
      }
      if (final) entries.set(file.name, whole ? whole.subarray(0, filled) : joinBytes(chunks));
    };
    file.start();
  });
  unzip.register(UnzipInflate);
  const step = 1 << 20;
  for (let at = 0; at < bytes.length && !refusal; at += step) {
    unzip.push(bytes.subarray(at, at + step), at + step >= bytes.length);
  }
  if (refusal) return { ok: false, refusal };
  if (files === 0) return { ok: false, refusal: { reason: 'not_an_archive' } };
  return { ok: true, entries };
}

/** Reads a package; never throws. */
export async function readKioskSkinPackage(bytes: Uint8Array, base: KioskSkin, probe: FilmProbe | null): Promise<PackageReading> {
  if (bytes.length > MAX_PACKAGE_BYTES) return { ok: false, refusals: [{ reason: 'file_too_large', bytes: bytes.length, max: MAX_PACKAGE_BYTES }] };
  if (bytes[0] !== 80 || bytes[1] !== 75) return { ok: false, refusals: [{ reason: 'not_an_archive' }] };
  let unpacked: Unpacked;
  try {
    unpacked = unpack(bytes);
  } catch {
    return { ok: false, refusals: [{ reason: 'not_an_archive' }] };
  }
  if (!unpacked.ok) return { ok: false, refusals: [unpacked.refusal] };
  const { entries } = unpacked;
  const manifestBytes = entries.get('skin.json');
  if (!manifestBytes) return { ok: false, refusals: [{ reason: 'manifest_missing' }] };
  if (manifestBytes.length > MAX_MANIFEST_BYTES) {
    return { ok: false, refusals: [{ reason: 'file_size', path: 'skin.json', bytes: manifestBytes.length, max: MAX_MANIFEST_BYTES }] };
  }
  const manifestText = strictUtf8(manifestBytes);
  let parsed: unknown;
  try {
    if (manifestText === null) throw new Error('not UTF-8');
    parsed = JSON.parse(manifestText);
  } catch {
    return { ok: false, refusals: [{ reason: 'manifest_unreadable' }] };
  }
  const read = readKioskSkinManifest(parsed);
  if (!read.ok) return { ok: false, refusals: [read.refusal] };
  const skin = read.skin;

  const wanted: [string, FileClass][] = [];
  for (const path of Object.values(skin.assets)) wanted.push([path, 'image']);
  if (skin.thumbnail) wanted.push([skin.thumbnail, 'image']);
  for (const item of skin.screensaver?.items ?? []) {
    if (item.kind === 'image') wanted.push([item.image, 'image']);
    else {
      wanted.push([item.video, 'video']);
      if (item.videoAlt) wanted.push([item.videoAlt, 'video']);
    }
  }
  for (const font of [skin.fonts.body, skin.fonts.display, ...Object.values(skin.fonts.scripts)]) {
    for (const path of font?.files ?? []) wanted.push([path, 'font']);
  }

  const refusals: Refusal[] = [];
  const files: SkinFile[] = [];
  const media: SkinFilm[] = [];
  const warnings: KioskSkinWarning[] = [];
  const seen = new Set<string>();
  for (const [path, wantedClass] of wanted) {
    if (seen.has(path)) continue;
    seen.add(path);
    const data = entries.get(path);
    if (!data) {
      refusals.push({ reason: 'file_missing', path });
      continue;
    }
    const kind = sniffSkinFile(data);
    if (kind === null || KINDS[kind].class !== wantedClass) {
      refusals.push({ reason: 'file_kind', path, wanted: wantedClass });
      continue;
    }
    const max = MAX_BY_CLASS[wantedClass];
    if (data.length > max) {
      refusals.push({ reason: 'file_size', path, bytes: data.length, max });
      continue;
    }
    if (kind === 'svg') {
      const found = findSvgHazard(data);
      if (found) {
        refusals.push({ reason: 'svg_unsafe', path, found });
        continue;
      }
    }
    const { contentType } = KINDS[kind];
    if (kind === 'mp4' || kind === 'webm') {
      if (probe) {
        const facts = await probe({ bytes: data, contentType });
        if (!facts) warnings.push({ warning: 'video_unread', path });
        else if (facts.seconds > MAX_FILM_SECONDS) {
          refusals.push({ reason: 'video_too_long', path, seconds: Math.ceil(facts.seconds), max: MAX_FILM_SECONDS });
          continue;
        } else if (Math.max(facts.width, facts.height) > MAX_FILM_SIDE) {
          refusals.push({ reason: 'video_frame', path, width: facts.width, height: facts.height, max: MAX_FILM_SIDE });
          continue;
        }
      }
      media.push({ path, kind, contentType, bytes: data, sha: await sha256Hex(data) });
    } else {
      files.push({ path, kind, contentType, bytes: data });
    }
  }

  if (skin.stylesheet) {
    const path = skin.stylesheet;
    const data = entries.get(path);
    const text = data ? strictUtf8(data) : null;
    if (!data) refusals.push({ reason: 'file_missing', path });
    else if (text === null) refusals.push({ reason: 'css_unreadable', line: null });
    else {
      const scoped = scopeKioskSkinStylesheet(text, skin.id);
      if (!scoped.ok) refusals.push(...scoped.refusals);
      else {
        files.push({ path, kind: 'css', contentType: 'text/css', bytes: data });
        seen.add(path);
        for (const named of scoped.files) {
          if (seen.has(named)) continue;
          seen.add(named);
          const file = entries.get(named);
          const kind = file ? sniffSkinFile(file) : null;
          if (!file) refusals.push({ reason: 'file_missing', path: named });
          else if (kind === null || KINDS[kind].class === 'video') refusals.push({ reason: 'file_kind', path: named, wanted: 'image' });
          else if (kind === 'svg' && findSvgHazard(file)) refusals.push({ reason: 'svg_unsafe', path: named, found: findSvgHazard(file)! });
          else if (kind !== 'mp4' && kind !== 'webm') files.push({ path: named, kind, contentType: KINDS[kind].contentType, bytes: file });
        }
      }
    }
  }

  for (const failure of checkSkinContrast(skin, base)) refusals.push({ reason: 'contrast', ...failure });
  if (refusals.length) return { ok: false, refusals };

  const items = skin.screensaver?.items ?? [];
  if (items.length === 1 && items[0]!.kind === 'image' && items[0]!.motion === 'none') warnings.push({ warning: 'screensaver_still' });
  return { ok: true, skin, files, media, warnings };
}

/** A read package worn before it is installed: its files as data URIs, films left out. */
export function packageLook(pkg: KioskSkinPackage): KioskSkinLook {
  const files: Record<string, string> = {};
  for (const file of pkg.files) files[file.path] = dataUri(file.contentType, file.bytes);
  return { skin: pkg.skin, hash: null, files, state: 'worn', rule: null, css: prepareSkinCss(pkg.skin, files) };
}

/**
 * The web view's own reading of a film: its length and frame, from the metadata alone, muted.
 * None when the view cannot play the type, gives no answer in 8 s, or reports nothing usable.
 */
export const probeVideo: FilmProbe = ({ bytes, contentType }) =>
  new Promise((resolve) => {
    const video = document.createElement('video');
    if (!video.canPlayType(contentType)) {
      resolve(null);
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: contentType }));
    const done = (facts: FilmFacts | null) => {
      clearTimeout(timer);
      video.removeAttribute('src');
      video.load();
      URL.revokeObjectURL(url);
      resolve(facts);
    };
    const timer = setTimeout(() => done(null), 8000);
    video.muted = true;
    video.preload = 'metadata';
    video.onloadedmetadata = () =>
      done(Number.isFinite(video.duration) && video.videoWidth > 0 ? { seconds: video.duration, width: video.videoWidth, height: video.videoHeight } : null);
    video.onerror = () => done(null);
    video.src = url;
  });
