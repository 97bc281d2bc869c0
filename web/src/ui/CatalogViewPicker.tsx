// The catalog layouts as a row of cards, each with a small sketch of how the till's catalog looks
// in it, and a line under the chosen one. The device preferences offer the venue's choice too.
import { useT } from '../i18n/react';

export type CatalogViewChoice = 'venue' | 'cards' | 'compact' | 'list';

const bars = (...classes: string[]) => classes.map((c, i) => <span key={i} className={`catalog-sketch__bar ${c}`} />);

function Sketch({ view }: { view: CatalogViewChoice }) {
  const { t } = useT();
  if (view === 'venue') return <span className="catalog-sketch catalog-sketch--venue">{t('corvanto.catalog_views.follows_venue')}</span>;
  if (view === 'cards') {
    return (
      <span className="catalog-sketch catalog-sketch--cards" aria-hidden="true">
        {Array.from({ length: 6 }, (_, i) => <span key={i} className="catalog-sketch__card"><span className="catalog-sketch__picture" />{bars('is-long', 'is-short')}</span>)}
      </span>
    );
  }
  if (view === 'compact') {
    return (
      <span className="catalog-sketch catalog-sketch--compact" aria-hidden="true">
        {Array.from({ length: 12 }, (_, i) => <span key={i} className="catalog-sketch__tile">{bars('is-long', 'is-short')}</span>)}
      </span>
    );
  }
  return (
    <span className="catalog-sketch catalog-sketch--list" aria-hidden="true">
      {Array.from({ length: 6 }, (_, i) => <span key={i} className="catalog-sketch__row">{bars(i % 2 === 0 ? 'is-half' : 'is-two-thirds', 'is-end')}</span>)}
    </span>
  );
}

export function CatalogViewPicker({ value, onChange, withVenue, label }: { value: CatalogViewChoice; onChange: (view: CatalogViewChoice) => void; withVenue: boolean; label: string }) {
  const { t } = useT();
  const options: CatalogViewChoice[] = withVenue ? ['venue', 'cards', 'compact', 'list'] : ['cards', 'compact', 'list'];
  return (
    <>
      <div className={withVenue ? 'settings-views' : 'settings-views settings-views--three'} role="radiogroup" aria-label={label}>
        {options.map((option) => {
          const caption = t(option === 'venue' ? 'corvanto.device.venue_setting' : `corvanto.screen_prefs.view_${option}`);
          const classes = ['settings-view', option === 'venue' ? 'is-venue' : '', value === option ? 'is-chosen' : ''].filter(Boolean).join(' ');
          return (
            <button key={option} type="button" role="radio" aria-checked={value === option} aria-label={caption} className={classes} onClick={() => onChange(option)}>
              <Sketch view={option} />
              <span className="settings-view__caption">{caption}</span>
            </button>
          );
        })}
      </div>
      {value !== 'venue' ? <p className="settings-row__hint" role="note">{t(`corvanto.catalog_views.line_${value}`)}</p> : null}
    </>
  );
}
