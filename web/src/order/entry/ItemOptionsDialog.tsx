// Options of a dish: for a new line before it is added, or for a line already on the order.
import { useMemo, useState } from 'react';

import type { OrderItemView } from '../../generated/records';
import { formatMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { localised, type CatalogItem } from '../catalog/catalog';
import { TillDialog } from '../../ui/Dialog';
import { NoteChips } from '../panel-dialogs';
import type { StoredChips } from '../note-chips';
import '../../ui/entry.css';
import { choiceModifiers, firstChoice, included, lineChoice, modifierSetKey, modifiersTotal, toggle, type Choice, type Modifier } from './modifiers';

export type OptionsResult = { modifiers: Modifier[]; note: string | null; toGo: boolean; scope: 'all' | 'one' };

export function ItemOptionsDialog({ item, line, dineIn, noteBlocks = null, onConfirm, onClose }: {
  /** Priced for the order. */
  item: CatalogItem;
  /** The line being edited; absent for a new line. */
  line?: OrderItemView;
  dineIn: boolean;
  /** The stored note buttons. */
  noteBlocks?: StoredChips | null;
  onConfirm: (result: OptionsResult) => Promise<void> | void;
  onClose: () => void;
}) {
  const { t, language } = useT();
  const start = useMemo(() => (line ? lineChoice(item, line) : firstChoice(item)), [item, line]);
  const [choice, setChoice] = useState<Choice>(start);
  const [note, setNote] = useState(line?.note ?? '');
  const [toGo, setToGo] = useState(line?.toGo ?? false);
  const [scope, setScope] = useState<'all' | 'one'>('all');
  const [confirming, setConfirming] = useState(false);
  const modifiers = choiceModifiers(item, choice, language);
  const startModifiers = choiceModifiers(item, start, language);
  const total = modifiersTotal(item.priceMinor, modifiers);
  const unchanged = modifierSetKey(modifiers) === modifierSetKey(startModifiers) && note.trim() === (line?.note ?? '').trim() && toGo === (line?.toGo ?? false);
  const count = line?.qty ?? 1;

  const confirm = async () => {
    setConfirming(true);
    try {
      await onConfirm({ modifiers, note: note.trim() ? note.trim() : null, toGo, scope });
      onClose();
    } finally {
      setConfirming(false);
    }
  };

  return (
    <TillDialog
      title={localised(item.name, language)}
      onClose={onClose}
      cancel="till"
      footer={
        <button type="button" className="till-button till-button--primary" disabled={confirming || (line !== undefined && scope === 'one' && unchanged)} onClick={() => void confirm()}>
          {line ? t('corvanto.order.options_save') : t('corvanto.order.options_add')}
        </button>
      }
    >
      {line && count > 1 ? (
        <div className="entry-options__group" role="group">
          <button type="button" className="entry-button" aria-pressed={scope === 'all'} onClick={() => setScope('all')}>{t('corvanto.order.options_all', { count })}</button>
          <button type="button" className="entry-button" aria-pressed={scope === 'one'} onClick={() => setScope('one')}>{t('corvanto.order.options_just_one', { count })}</button>
        </div>
      ) : null}
      {item.modifications.map((group) => {
        const kept = included(group);
        const chosen = choice[group.slug] ?? [];
        const label = localised(group.label, language);
        return (
          <div key={group.slug} className="entry-options__group" role="group" aria-label={label}>
            <h3>
              {label}
              {group.required ? ' *' : ''}
              {kept.length > 0 ? <small>{t('corvanto.order.included_hint')}</small> : null}
            </h3>
            {group.options.map((option) => {
              const on = chosen.includes(option.slug);
              const isIncluded = kept.includes(option.slug);
              const name = localised(option.label, language);
              const showDelta = isIncluded ? !on && option.priceDeltaMinor !== 0 : option.priceDeltaMinor > 0;
              const text = `${isIncluded && !on ? t('corvanto.order.option_left_out', { name }) : name}${showDelta ? ` +${formatMoney(option.priceDeltaMinor)}` : ''}`;
              return (
                <button
                  key={option.slug}
                  type="button"
                  className={`entry-button${isIncluded && !on ? ' entry-option--left-out' : ''}`}
                  aria-pressed={on}
                  onClick={() => setChoice((now) => toggle(now, group, option.slug))}
                >
                  {text}
                </button>
              );
            })}
          </div>
        );
      })}
      {total !== item.priceMinor ? <p className="entry-total" role="status">{t('corvanto.order.modifier_total', { amount: formatMoney(total) })}</p> : null}
      <label className="entry-field">
        {t('corvanto.order.item_note')}
        <input value={note} maxLength={200} onChange={(e) => setNote(e.target.value)} />
      </label>
      <NoteChips setting={noteBlocks} note={note} onChange={setNote} />
      {dineIn ? (
        <label className="entry-check">
          <input type="checkbox" checked={toGo} onChange={(e) => setToGo(e.target.checked)} />
          <span>
            {t('corvanto.order.to_go')}
            <br />
            <small className="entry-muted">{t('corvanto.order.to_go_hint')}</small>
          </span>
        </label>
      ) : null}
    </TillDialog>
  );
}
