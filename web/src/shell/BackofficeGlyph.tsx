// The master's back-office glyph at the foot of the rail: the connection's health at a glance,
// and a tap for what is wrong, when the back office last answered and the way to its settings.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { useNavigate } from 'react-router-dom';

import { issueText, readHealth, type Health } from '../backoffice/health';
import { formatDateTime } from '../format/dates';
import { useT } from '../i18n/react';
import { besideRail } from './glyph-panel';
import { Layered } from './layer';

export const HEALTH_EVERY_MS = 60_000;

export function BackofficeGlyph() {
  const { t } = useT();
  const navigate = useNavigate();
  const [health, setHealth] = useState<Health | null>(null);
  const [open, setOpen] = useState<CSSProperties | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    let live = true;
    // A read that fails keeps the glyph as it was.
    const look = () => void readHealth().then((read) => live && setHealth(read), () => undefined);
    look();
    const timer = setInterval(look, HEALTH_EVERY_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  if (health === null) return null;
  const label = t(`corvanto.shell.backoffice_glyph_${health.severity}`);
  return (
    <div className="rail__glyph">
      <button type="button" className={`rail__glyph-button rail__glyph--${health.severity}`} aria-label={label} title={label}
        aria-expanded={open !== null} onClick={() => setOpen((o) => (o !== null || !button.current ? null : besideRail(button.current)))} ref={button}>
        ☁
      </button>
      {open ? (
        <Layered>
        <div className="rail__glyph-panel rail__glyph-panel--beside" style={open} role="dialog" aria-label={t('corvanto.shell.backoffice_panel')}>
          <h3>{t('corvanto.shell.backoffice_panel')}</h3>
          {health.issues.length > 0
            ? <ul>{health.issues.map((issue) => <li key={issue.id}>{issueText(issue, t)}</li>)}</ul>
            : <p>{t('corvanto.shell.backoffice_all_up')}</p>}
          <p>{health.lastContact !== null
            ? t('corvanto.shell.backoffice_last_contact', { when: formatDateTime(new Date(health.lastContact)) })
            : t('corvanto.shell.backoffice_last_contact', { when: '—' })}</p>
          <button type="button" className="till-button till-button--outline" onClick={() => {
            setOpen(null);
            navigate('/settings', { state: { tab: 'backoffice' } });
          }}>
            {t('corvanto.shell.backoffice_settings')}
          </button>
        </div>
        </Layered>
      ) : null}
    </div>
  );
}
