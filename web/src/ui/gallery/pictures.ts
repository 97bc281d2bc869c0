// Pictures the venue holds in its image cache: a file added here is scaled to fit, encoded as PNG
// (or JPEG, when it was one) and held under the gallery's made-up origin and the SHA-256 of the
// encoded bytes, so the same picture added twice is one picture. Fonts added here are kept as
// they are, under their own origin, and are not pictures to choose.
import { useEffect, useState } from 'react';

import { commands } from '../../generated/bindings';
import { isSkinFileUrl } from '../../platform/skin-origin';
import { member } from '../../platform/guards';
import { unwrapResult } from '../../platform/settings';
import { FONT_ORIGIN, storeResizedImage, storeUploadedFont, type UploadedFont } from '../../platform/uploads';

export const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'] as const;
export const FONT_FILES = ['.woff2', '.woff', '.ttf', '.otf'] as const;

/** The made-up origin the gallery's pictures are held under: nothing is fetched from it. */
export const GALLERY_ORIGIN = 'https://gallery.invalid';
// Large enough for a delivery platform's smallest photo side, small enough for the cache.
const LARGEST_SIDE = 2048;

/** Holds the picture (as the signed-in holder of catalog.write); its url. */
export function addPicture(file: File): Promise<string> {
  const jpeg = file.type === 'image/jpeg';
  return storeResizedImage(file, {
    maxWidth: LARGEST_SIDE, maxHeight: LARGEST_SIDE, background: 'transparent',
    mime: jpeg ? 'image/jpeg' : 'image/png', quality: jpeg ? 0.9 : undefined, host: GALLERY_ORIGIN,
  });
}

/** Keeps the font file; its url and name. */
export const addFont = (file: File): Promise<UploadedFont> => storeUploadedFont(file);

/** The urls of the held pictures, newest first. */
export async function heldPictures(): Promise<string[]> {
  const entries = unwrapResult(await commands.imagesList());
  return entries.flatMap((entry: unknown) => {
    const url = member(entry, 'url');
    // Kiosk skins' files and fonts live in the same cache; they are not pictures to choose.
    return typeof url === 'string' && !isSkinFileUrl(url) && !url.startsWith(`${FONT_ORIGIN}/`) ? [url] : [];
  });
}

/** Small copies to show, by url; a picture not held has none. */
export async function thumbnails(urls: readonly string[]): Promise<Map<string, string>> {
  if (urls.length === 0) return new Map();
  return new Map(unwrapResult(await commands.imagesGetMany({ urls: [...urls] })));
}

/** The shown copies of these pictures, read again when the set of urls changes; a picture not
 *  held (or not read yet) has none, and a failed read leaves the faces to their initials. */
export function useHeldPictures(urls: readonly string[]): ReadonlyMap<string, string> {
  const [shown, setShown] = useState<ReadonlyMap<string, string>>(new Map());
  const wanted = [...new Set(urls.filter((url) => url !== ''))].sort().join('\n');
  useEffect(() => {
    let current = true;
    const list = wanted === '' ? [] : wanted.split('\n');
    thumbnails(list).then((read) => { if (current) setShown(read); }, () => { if (current) setShown(new Map()); });
    return () => { current = false; };
  }, [wanted]);
  return shown;
}
