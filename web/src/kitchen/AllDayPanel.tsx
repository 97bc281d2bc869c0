// The all-day panel: what is still to be made, by dish, with its variants.
import { useT } from '../i18n/react';
import type { AllDay, IngredientRow } from './allday';
import { modifierText } from './text';

// A by-measure amount is in thousandths; a stock unit without a measure ('') still is.
const amount = (value: number, measure: string | null) =>
  measure !== null ? `${(value / 1000).toLocaleString(undefined, { maximumFractionDigits: 3 })}${measure ? ` ${measure}` : ''}` : String(value);

export type AllDayMode = 'dishes' | 'ingredients';

/** `ingredients` is given only when there is ingredient data; the switch shows only then. */
export function AllDayPanel({ data, ingredients, mode, onMode, modeDisabled, scope, selected, onSelect, onClose }: {
  data: AllDay; ingredients: IngredientRow[] | null; mode: AllDayMode; onMode: (mode: AllDayMode) => void; modeDisabled: boolean;
  scope: string; selected: string | null; onSelect: (key: string | null) => void; onClose: () => void;
}) {
  const { t } = useT();
  const parts = (toStart: number, cooking: number, measure: string | null) => (
    <span className="kds-allday__amounts">
      {toStart > 0 ? <span>{t('corvanto.kds.to_start', { amount: amount(toStart, measure) })}</span> : null}
      {cooking > 0 ? <span>{t('corvanto.kds.cooking_amount', { amount: amount(cooking, measure) })}</span> : null}
    </span>
  );
  return (
    <aside className="kds-allday" aria-label={t('corvanto.kds.all_day_title', { scope })}>
      <header className="kds-allday__head">
        <h2>{t('corvanto.kds.all_day_title', { scope })}</h2>
        <button type="button" className="kds-button" onClick={onClose}>{t('corvanto.kds.close_all_day')}</button>
      </header>
      {ingredients ? (
        <div className="kds-allday__modes" role="radiogroup" aria-label={t('corvanto.kds.all_day')}>
          {(['dishes', 'ingredients'] as const).map((m) => (
            <button key={m} type="button" role="radio" className="kds-button" aria-checked={mode === m} disabled={modeDisabled} onClick={() => onMode(m)}>
              {m === 'dishes' ? t('corvanto.kds.all_day_dishes') : t('corvanto.kds.all_day_ingredients')}
            </button>
          ))}
        </div>
      ) : null}
      {ingredients && mode === 'ingredients' ? (
        <>
          {ingredients.length === 0 ? <p>{t('corvanto.kds.nothing_waiting')}</p> : null}
          <ul className="kds-allday__rows">
            {ingredients.map((row) => (
              <li key={row.unit} className="kds-allday__row">
                <span>{row.name}</span>
                {parts(row.toStartMilli, row.cookingMilli, row.measure ?? '')}
              </li>
            ))}
          </ul>
        </>
      ) : (
      <>
      {data.rows.length === 0 ? <p>{t('corvanto.kds.nothing_waiting')}</p> : null}
      <ul className="kds-allday__rows">
        {data.rows.map((row) => (
          <li key={row.key}>
            <button type="button" className="kds-allday__row" aria-pressed={selected === row.key} onClick={() => onSelect(selected === row.key ? null : row.key)}>
              <span>{row.name}</span>
              {parts(row.toStart, row.cooking, row.measure)}
            </button>
            {selected === row.key && row.variants.length > 1 ? (
              <ul className="kds-allday__variants">
                {row.variants.map((v) => (
                  <li key={v.key}>
                    <span>{v.key === '' ? t('corvanto.kds.as_it_comes') : v.modifiers.map((m) => modifierText(t, m)).join(', ')}</span>
                    {parts(v.toStart, v.cooking, row.measure)}
                  </li>
                ))}
              </ul>
            ) : null}
          </li>
        ))}
      </ul>
      </>
      )}
      {data.heldForLater > 0 ? <p className="kds-allday__held">{t('corvanto.kds.held_for_later', { count: data.heldForLater })}</p> : null}
    </aside>
  );
}
