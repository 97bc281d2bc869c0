// The notice of a tab whose money is held back, and the short sentence a card shows instead of rows.
import { useT } from '../../i18n/react';
import { currencyList, type MoneyScope } from '../../format/money-scope';

export function MoneyNotice({ scope }: { scope: MoneyScope }) {
  const { t } = useT();
  if (scope.kind === 'unknown') return <p role="alert" className="reports-notice reports-notice--danger">{t('corvanto.reports.money_unknown')}</p>;
  if (scope.kind === 'mixed') return <p role="status" className="reports-notice reports-notice--warning">{t('corvanto.reports.mixed_currency', { currencies: currencyList(scope) })}</p>;
  return null;
}

export function shortHeldBack(scope: MoneyScope, t: (key: string) => string): string {
  return t(scope.kind === 'mixed' ? 'corvanto.reports.mixed_currency_short' : 'corvanto.reports.money_unknown_short');
}
