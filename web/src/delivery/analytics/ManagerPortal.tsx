// The button that opens the platform's own manager portal in the desktop's browser, with the
// address written out for when this terminal has no browser to open it in.
import { useState } from 'react';

import { useT } from '../../i18n/react';
import { managerPortalOf, openManagerPortal } from '../../platform/manager-portal';

const P = 'corvanto.listing_promotions.';

export function ManagerPortal({ platform }: { platform: string }) {
  const { t } = useT();
  const [failed, setFailed] = useState(false);
  const url = managerPortalOf(platform);
  if (!url) return null;
  return (
    <div className="listing-promotions__portal">
      <button type="button" className="till-button till-button--outline" onClick={() => void openManagerPortal(url).then((opened) => setFailed(!opened))}>
        {t(`${P}open_portal`)}
      </button>
      <p><code>{url}</code></p>
      {failed ? <p role="alert">{t(`${P}no_browser`)}</p> : null}
    </div>
  );
}
