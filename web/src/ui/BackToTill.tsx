// The way back from a window the till opened (the kitchen screen, a customer display) to the till
// itself. Without a window manager nothing else brings the till's window to the front again.
import { useEffect } from 'react';

import { invoke } from '../ipc';
import { useT } from '../i18n/react';
import './back-to-till.css';

const backToTill = () => void invoke('plugin:window|set_focus', { label: 'main' }).catch((failure: unknown) => console.error('the till window could not be brought back', failure));

/** `strip`: the screen gives up a strip at its foot for the way back, so that it covers nothing
 * (the kitchen's tickets); otherwise the way back floats small in a corner, leaving the guests'
 * screen laid out as the guests' own display lays it out. */
export function BackToTill({ strip }: { strip: boolean }) {
  const { t } = useT();
  useEffect(() => {
    if (!strip) return undefined;
    document.documentElement.classList.add('has-back-to-till');
    return () => document.documentElement.classList.remove('has-back-to-till');
  }, [strip]);
  useEffect(() => {
    // Escape takes the way back too, unless a dialog of this window is open to take it first.
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented && !document.querySelector('[role=dialog]')) backToTill();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div className={strip ? 'back-to-till back-to-till--strip' : 'back-to-till'}>
      <button type="button" aria-label={t('corvanto.shell.back_to_till')} onClick={backToTill}>
        <span aria-hidden="true">←</span> {t('corvanto.shell.back_to_till')}
      </button>
    </div>
  );
}
