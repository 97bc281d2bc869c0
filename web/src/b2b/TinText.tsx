// A counterparty's name and tax number, the number marked once the service says it pays VAT.
import { useT } from '../i18n/react';
import { useTinText, type VatPayerMarks } from './vat-payers';

export function TinText({ name, tin, marks }: { name: string | null; tin: string | null; marks: VatPayerMarks | null }) {
  const { t } = useT();
  const shown = useTinText(tin, marks, (number) => t('corvanto.b2b.vat_payer', { tin: number }));
  return <>{[name, shown].filter(Boolean).join(' · ')}</>;
}
