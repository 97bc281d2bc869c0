// The catalog's and the idle screen's pictures as the image cache holds them: a kiosk never
// fetches a picture from outside itself, so one not held yet shows as unavailable.
import { useCallback, useEffect, useState } from 'react';

import { commands } from '../generated/bindings';
import type { CatalogBrand, CatalogSection } from '../order/catalog/catalog';

function urlsOf(catalog: readonly CatalogBrand[] | null, extra: string | null): string[] {
  const out = new Set<string>();
  const walk = (sections: readonly CatalogSection[]) => {
    for (const s of sections) {
      for (const i of s.items) if (i.imageUrl) out.add(i.imageUrl);
      walk(s.sections);
    }
  };
  for (const b of catalog ?? []) walk(b.sections);
  if (extra) out.add(extra);
  return [...out].sort();
}

export function useKioskPictures(catalog: readonly CatalogBrand[] | null, extra: string | null): (url: string) => string | null {
  const [held, setHeld] = useState<ReadonlyMap<string, string>>(new Map());
  const wanted = urlsOf(catalog, extra).join('\n');
  useEffect(() => {
    if (!wanted) return setHeld(new Map());
    let current = true;
    commands.imagesGetMany({ urls: wanted.split('\n') }).then(
      (answer) => current && answer.status === 'ok' && setHeld(new Map(answer.data)),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [wanted]);
  return useCallback((url: string) => held.get(url) ?? null, [held]);
}
