// Pictures and fonts staff upload from files, kept in the image cache under addresses made from
// their SHA-256, so that the same file uploaded twice is held once. Nothing is ever fetched from
// these addresses: fonts live under a made-up origin of the reserved ".invalid" domain, pictures
// under their caller's prefix.
import { toBase64 } from '../base64';
import { commands } from '../generated/bindings';
import { translate } from '../i18n/i18n';

/** The made-up origin uploaded fonts are kept under. */
export const FONT_ORIGIN = 'https://fonts.invalid';

const FONT_TYPES: Record<string, string> = { woff2: 'font/woff2', woff: 'font/woff', ttf: 'font/ttf', otf: 'font/otf' };

export type ResizeOptions = { maxWidth: number; maxHeight: number; background?: 'white' | 'transparent'; mime: 'image/png' | 'image/jpeg'; quality?: number; host: string };

type Surface = { context: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D; encode: (mime: string, quality?: number) => Promise<Blob> };

function surface(width: number, height: number): Surface | null {
  if (typeof OffscreenCanvas !== 'undefined') {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    return context ? { context, encode: (type, quality) => canvas.convertToBlob({ type, quality }) } : null;
  }
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) return null;
  return {
    context,
    encode: (type, quality) => new Promise((resolve, reject) => canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(translate('corvanto.backoffice.image_unreadable')))), type, quality)),
  };
}

const hex = (bytes: ArrayBuffer) => [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join('');

/**
 * A picture picked on this device, scaled to fit, encoded and stored under `host` + "/" + the
 * SHA-256 of the encoded bytes: the same picture picked twice is one picture. Its address.
 */
export async function storeResizedImage(file: Blob, options: ResizeOptions): Promise<string> {
  const bitmap = await createImageBitmap(file);
  try {
    const scale = Math.min(1, options.maxWidth / bitmap.width, options.maxHeight / bitmap.height);
    const width = Math.max(1, Math.round(bitmap.width * scale));
    const height = Math.max(1, Math.round(bitmap.height * scale));
    const drawn = surface(width, height);
    if (!drawn) throw new Error(translate('corvanto.backoffice.image_unreadable'));
    if (options.background !== 'transparent' || options.mime === 'image/jpeg') {
      drawn.context.fillStyle = '#ffffff';
      drawn.context.fillRect(0, 0, width, height);
    }
    drawn.context.drawImage(bitmap, 0, 0, width, height);
    const bytes = new Uint8Array(await (await drawn.encode(options.mime, options.quality)).arrayBuffer());
    const address = `${options.host}/${hex(await crypto.subtle.digest('SHA-256', bytes))}.${options.mime === 'image/png' ? 'png' : 'jpg'}`;
    const stored = await commands.imagesPut({ url: address, contentType: options.mime, base64: toBase64(bytes) }).catch(() => null);
    if (!stored || stored.status === 'error') throw new Error(translate('corvanto.backoffice.image_not_stored'));
    return address;
  } finally {
    bitmap.close();
  }
}

export type UploadedFont = { url: string; name: string };

/**
 * A font file kept as it is, by its extension's type, under FONT_ORIGIN + "/" + the SHA-256 of
 * its bytes + "." + the extension. Its address, and its name (the file name less the extension).
 */
export async function storeUploadedFont(file: File): Promise<UploadedFont> {
  const dot = file.name.lastIndexOf('.');
  const extension = dot < 0 ? '' : file.name.slice(dot + 1).toLowerCase();
  const contentType = FONT_TYPES[extension];
  if (dot <= 0 || !contentType) throw new Error(translate('corvanto.gallery.not_a_font'));
  const bytes = new Uint8Array(await file.arrayBuffer());
  const url = `${FONT_ORIGIN}/${hex(await crypto.subtle.digest('SHA-256', bytes))}.${extension}`;
  const stored = await commands.imagesPut({ url, contentType, base64: toBase64(bytes) });
  if (stored.status === 'error') {
    const failure = stored.error;
    if (typeof failure !== 'string' && failure.kind === 'internal') throw new Error(failure.message);
    throw new Error(translate('corvanto.gallery.font_not_kept'));
  }
  return { url, name: file.name.slice(0, dot) };
}
