// Pictures the venue holds in its image cache: a file added here is held under "local:" and the
// SHA-256 of its bytes, so the same picture added twice is one picture.
import { useEffect, useState } from 'react';

import { toBase64 } from '../../format/dates';
import { commands } from '../../generated/bindings';
import { isSkinFileUrl } from '../../kiosk/skins/origin';
import { member } from '../../platform/guards';
import { unwrapResult } from '../../platform/settings';

export const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'] as const;

/** The url a picture of these bytes is held under. */
export async function localUrl(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return `local:${[...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('')}`;
}

/** Holds the picture (as the signed-in holder of catalog.write); its url. */
export async function addPicture(bytes: Uint8Array, contentType: string): Promise<string> {
  const url = await localUrl(bytes);
  unwrapResult(await commands.imagesPut({ url, contentType, base64: toBase64(bytes) }));
  return url;
}

/** The urls of the held pictures, newest first. */
export async function heldPictures(): Promise<string[]> {
  const entries = unwrapResult(await commands.imagesList());
  return entries.flatMap((entry: unknown) => {
    const url = member(entry, 'url');
    // Kiosk skins' files live in the same cache; they are the skins', not pictures to choose.
    return typeof url === 'string' && !isSkinFileUrl(url) ? [url] : [];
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
