// What a surface that this build lacks shows: one plain sentence, never a pretended success.
import { useT } from '../i18n/react';

export function NotAvailable({ surface }: { surface: string }) {
  const { t } = useT();
  return (
    <div className="not-available" role="status">
      <p>{t('corvanto.shell.not_available', { surface: t(surface) })}</p>
    </div>
  );
}
