// The till's "More" menu: what a terminal offers beside taking orders. The till shell's rail
// carries it, under the page links: the order header has no room to spare on a 1024-pixel screen.
import { useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { Popover } from '../ui/Popover';

/** The device page the menu opens: this terminal's preferences and its connection. */
export const DEVICE_PAGE = '/device';

export function TillMoreMenu({ folded }: { folded: boolean }) {
  const { t } = useT();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const label = t('corvanto.order.more');
  return (
    <>
      <button ref={anchor} type="button" className="rail__link rail__more" aria-haspopup="menu" aria-expanded={open}
        aria-label={folded ? label : undefined} title={folded ? label : undefined} onClick={() => setOpen((o) => !o)}>
        <span className="rail__link-label">{folded ? '…' : label}</span>
      </button>
      <Popover anchor={anchor} open={open} onClose={() => setOpen(false)} label={label}>
        <div role="menu" aria-label={label} className="rail__more-menu">
          <button type="button" role="menuitem" className="rail__button" onClick={() => {
            setOpen(false);
            navigate(DEVICE_PAGE);
          }}>
            {t('corvanto.device.title')}
          </button>
        </div>
      </Popover>
    </>
  );
}
