// The quantity the next tapped item is added with.
import { useState } from 'react';

import { useT } from '../../i18n/react';
import { EntryDialog } from './EntryDialog';

/** A whole number from 1 to 9999, or null. */
export function wholeQty(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d{1,4}$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return n >= 1 ? n : null;
}

export function NextQtyDialog({ onConfirm, onClose }: { onConfirm: (qty: number) => void; onClose: () => void }) {
  const { t } = useT();
  const [text, setText] = useState('');
  const [invalid, setInvalid] = useState(false);
  const confirm = () => {
    const qty = wholeQty(text);
    if (qty === null) {
      setInvalid(true);
      return;
    }
    onConfirm(qty);
    onClose();
  };
  return (
    <EntryDialog
      title={t('corvanto.order.next_qty_prompt')}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="entry-button" onClick={onClose}>{t('common.cancel')}</button>
          <button type="button" className="entry-button entry-button--primary" onClick={confirm}>{t('common.done')}</button>
        </>
      }
    >
      <label className="entry-field">
        {t('corvanto.order.next_qty_prompt')}
        <input inputMode="numeric" value={text} autoFocus onChange={(e) => { setText(e.target.value); setInvalid(false); }} onKeyDown={(e) => e.key === 'Enter' && confirm()} />
      </label>
      {invalid ? <p role="alert">{t('corvanto.order.next_qty_invalid')}</p> : null}
    </EntryDialog>
  );
}
