// The till's "More" menu: what a terminal offers beside taking orders. It stands outside the order
// header, which scrolls sideways when an order's controls fill it, so that it is always in view.
import { useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { Popover } from '../ui/Popover';

/** The device page the menu opens: this terminal's preferences and its connection. */
export const DEVICE_PAGE = '/device';

export function TillMoreMenu() {
  const { t } = useT();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const label = t('corvanto.order.more');
  return (
    <div className="till-more">
      <button ref={anchor} type="button" className="till-button till-button--outline" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {label}
      </button>
      <Popover anchor={anchor} open={open} onClose={() => setOpen(false)} label={label}>
        <div role="menu" aria-label={label} className="till-more__menu">
          <button type="button" role="menuitem" className="till-button till-button--outline" onClick={() => {
            setOpen(false);
            navigate(DEVICE_PAGE);
          }}>
            {t('corvanto.device.title')}
          </button>
        </div>
      </Popover>
    </div>
  );
}
