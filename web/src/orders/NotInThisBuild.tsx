// What an act whose dialog this build lacks says when tapped: one plain sentence, nothing sent.
import { useT } from '../i18n/react';

export function NotInThisBuild({ what }: { what: string }) {
  const { t } = useT();
  return (
    <p className="orders-page__note" role="status">
      {t('corvanto.shell.not_available', { surface: what })}
    </p>
  );
}
