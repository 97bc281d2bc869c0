// The category strip over a catalog: "All" and one chip a section, a chip tapped again going back
// to all. The till and the handheld draw it in their own styles.

import { useT } from '../../i18n/react';
import { localised, type LocalText } from '../catalog/catalog';

export function CategoryChips({ sections, category, onPick, className, buttonClassName }: {
  sections: readonly { id: string; title: LocalText }[];
  category: string | null;
  onPick: (category: string | null) => void;
  className: string;
  buttonClassName: string;
}) {
  const { t, language } = useT();
  return (
    <div className={className} role="group">
      <button type="button" className={buttonClassName} aria-pressed={category === null} onClick={() => onPick(null)}>{t('corvanto.order.category_all')}</button>
      {sections.map((section) => (
        <button key={section.id} type="button" className={buttonClassName} aria-pressed={category === section.id} onClick={() => onPick(category === section.id ? null : section.id)}>
          {localised(section.title, language)}
        </button>
      ))}
    </div>
  );
}
