// The answers' dialogs, one set for the board's cards and the handheld's inbox: the prep time an
// accept carries, and the reason a rejection or a cancel goes with (the presets in English).
import { useState, type ReactNode } from 'react';

import type { ExternalOrderView } from '../generated/records';
import { useT } from '../i18n/react';
import { platformLabel } from '../platform/platforms';
import { TillDialog } from '../ui/Dialog';
import { REJECT_REASONS, keptPrep, rejectNoticeKey, steppedPrep, type PrepChoice } from './actions';
import './dialogs.css';

export function PrepDialog({ choice, busy, onClose, onAccept }: { choice: PrepChoice; busy: boolean; onClose: () => void; onAccept: (minutes: number | null) => void }) {
  const { t } = useT();
  const [typed, setTyped] = useState('');
  const kept = keptPrep(typed, choice.max);
  const minutes = (m: number) => t('corvanto.timeclock.duration_minutes', { minutes: m });
  return (
    <TillDialog title={t('corvanto.delivery_page.prep_title')} onClose={onClose} cancel>
      <div className="delivery-dialog__choices">
        <button type="button" className="till-button" disabled={busy} onClick={() => onAccept(null)}>{t('corvanto.delivery_page.prep_asap')}</button>
        {choice.presets.map((p) => (
          <button key={p} type="button" className="till-button till-button--outline" disabled={busy} onClick={() => onAccept(p)}>{minutes(p)}</button>
        ))}
      </div>
      <div className="delivery-dialog__typed">
        <button type="button" className="till-button till-button--outline" aria-label="−5" onClick={() => setTyped(String(steppedPrep(typed, -5, choice.max)))}>−5</button>
        <input className="till-input" inputMode="numeric" aria-label={t('corvanto.delivery_page.prep_minutes')} value={typed}
          onChange={(e) => setTyped(e.target.value.replace(/[^0-9]/g, ''))} onBlur={() => kept !== null && setTyped(String(kept))} />
        <button type="button" className="till-button till-button--outline" aria-label="+5" onClick={() => setTyped(String(steppedPrep(typed, 5, choice.max)))}>+5</button>
        <button type="button" className="till-button" disabled={busy || kept === null} onClick={() => kept !== null && onAccept(kept)}>
          {kept === null ? t('corvanto.delivery_page.accept') : `${t('corvanto.delivery_page.accept')} · ${minutes(kept)}`}
        </button>
      </div>
    </TillDialog>
  );
}

export function ReasonDialog({ title, reasons, typedLabel, busy, onClose, onChoose, children }: {
  title: string; reasons: readonly { sent: string; key: string }[]; typedLabel: string; busy: boolean; onClose: () => void;
  onChoose: (reason: string) => void; children?: ReactNode;
}) {
  const { t } = useT();
  const [typed, setTyped] = useState('');
  return (
    <TillDialog title={title} onClose={onClose} cancel>
      {children}
      <div className="delivery-dialog__choices">
        {reasons.map((r) => (
          <button key={r.sent} type="button" className="till-button till-button--outline" disabled={busy} onClick={() => onChoose(r.sent)}>{t(r.key)}</button>
        ))}
      </div>
      <div className="delivery-dialog__typed">
        <input className="till-input" aria-label={t('corvanto.handover.reason_label')} value={typed} maxLength={500} onChange={(e) => setTyped(e.target.value)} />
        <button type="button" className="till-button" disabled={busy || typed.trim() === ''} onClick={() => onChoose(typed.trim())}>{typedLabel}</button>
      </div>
    </TillDialog>
  );
}

/** Reject's reasons for one order, with the platform's notice of where the reason goes. */
export function RejectDialog({ row, busy, onClose, onReject }: {
  row: Pick<ExternalOrderView, 'id' | 'displayCode' | 'platform'>; busy: boolean; onClose: () => void; onReject: (reason: string) => void;
}) {
  const { t } = useT();
  const order = row.displayCode ? `#${row.displayCode}` : row.id;
  return (
    <ReasonDialog title={t('corvanto.kds.incoming.reject_title', { order })} reasons={REJECT_REASONS} typedLabel={t('corvanto.delivery_page.reject_typed')}
      busy={busy} onClose={onClose} onChoose={onReject}>
      {/* The reason goes to the platform itself, so the notice names it, not the marketplace brand the order came through. */}
      <p>{t(rejectNoticeKey(row.platform), { platform: platformLabel(row.platform) })}</p>
    </ReasonDialog>
  );
}
