// The order panel's dialogs: a line's (or the next item's) quantity, the order's name and its note.
import { useState } from 'react';

import { useT } from '../i18n/react';
import { useTill } from './context';
import { TillDialog } from '../ui/Dialog';
import { appendChip, noteChips, type StoredChips } from './note-chips';
import { NumericKeypad } from '../ui/NumericKeypad';
import { isValidQty, QTY_MAX } from './quantity';

export function QuantityDialog({ title, onConfirm, onClose }: { title: string; onConfirm: (qty: number) => void; onClose: () => void }) {
  const { t } = useT();
  const [typed, setTyped] = useState('');
  const valid = isValidQty(typed);
  const confirm = () => {
    if (!valid) return;
    onConfirm(Number(typed));
    onClose();
  };
  return (
    <TillDialog title={title} onClose={onClose}>
      <output className="qty-dialog__value" aria-label={t('corvanto.order.qty_typed')}>
        {typed || '—'}
      </output>
      {typed !== '' && !valid ? (
        <p role="alert" className="qty-dialog__error">
          {t('corvanto.order.qty_range', { max: QTY_MAX })}
        </p>
      ) : null}
      <NumericKeypad value={typed} onChange={setTyped} maxLength={5} onDone={confirm} onCancel={onClose} doneDisabled={!valid} />
    </TillDialog>
  );
}

export function TabNameDialog({ current, orderId, onClose }: { current: string; orderId: string; onClose: () => void }) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const [name, setName] = useState(current);
  const trimmed = name.trim();
  const ready = trimmed !== '' && trimmed !== current && busy === null;
  const save = () =>
    ready &&
    void run('name', async () => {
      if (await submit('order.update', { orderId, tabName: trimmed })) onClose();
    });
  const footer = (
    <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={save}>
      {busy === 'name' ? t('corvanto.order.working') : t('common.save')}
    </button>
  );
  return (
    <TillDialog title={t('corvanto.orders.rename_dialog_title')} onClose={onClose} cancel="till" footer={footer}>
      <input
        type="text"
        aria-label={t('corvanto.orders.rename_dialog_title')}
        value={name}
        autoFocus
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => event.key === 'Enter' && save()}
      />
    </TillDialog>
  );
}

export function NoteChips({ setting, note, onChange }: { setting: StoredChips | null; note: string; onChange: (note: string) => void }) {
  const { t } = useT();
  return (
    <div className="note-chips">
      {noteChips(setting).map((chip) => {
        const text = 'key' in chip ? t(`corvanto.order.note_blocks.${chip.key}`) : chip.text;
        return (
          <button key={'key' in chip ? chip.key : `text:${chip.text}`} type="button" className="till-chip" onClick={() => onChange(appendChip(note, text))}>
            {text}
          </button>
        );
      })}
    </div>
  );
}

export function OrderNoteDialog({ current, orderId, onClose }: { current: string | null; orderId: string; onClose: () => void }) {
  const { t } = useT();
  const { submit, run, busy, settings } = useTill();
  const [note, setNote] = useState(current ?? '');
  const send = (text: string) =>
    void run('note', async () => {
      if (await submit('order.update', { orderId, note: text })) onClose();
    });
  const footer = (
    <>
      {current ? (
        <button type="button" className="till-button till-button--outline" disabled={busy !== null} onClick={() => send('')}>
          {t('corvanto.order.note_remove')}
        </button>
      ) : null}
      <button type="button" className="till-button till-button--outline" onClick={onClose}>
        {t('common.cancel')}
      </button>
      <button type="button" className="till-button till-button--primary" disabled={note.trim() === '' || busy !== null} onClick={() => send(note.trim())}>
        {t('common.save')}
      </button>
    </>
  );
  return (
    <TillDialog title={t('corvanto.order.note_title')} onClose={onClose} footer={footer}>
      <textarea
        aria-label={t('corvanto.order.note_title')}
        placeholder={t('corvanto.order.note_placeholder')}
        value={note}
        onChange={(event) => setNote(event.target.value)}
      />
      <p className="till__hint">{t('corvanto.order.note_hint')}</p>
      <NoteChips setting={settings.noteBlocks} note={note} onChange={setNote} />
    </TillDialog>
  );
}
