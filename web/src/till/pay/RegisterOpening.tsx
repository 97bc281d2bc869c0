// The register opened from the pay view itself: the first payment of a day finds the drawer closed,
// and the float is counted here rather than on another page, the order kept in view.
import { useState } from 'react';

import { moneyInputText, parseMoney } from '../../format/money';
import { useT } from '../../i18n/react';
import { useTill } from '../../order/context';

export function RegisterOpening() {
  const { t } = useT();
  const { submit, busy, run } = useTill();
  const [float, setFloat] = useState('');
  const minor = float.trim() === '' ? 0 : parseMoney(float);
  const opening = busy === 'register';
  const open = () => {
    if (minor === undefined || busy !== null) return;
    void run('register', () => submit('register.open', { openingFloatMinor: minor }, t('corvanto.register.open')));
  };
  return (
    <div className="pay-view__opening">
      <label className="pay-field">
        {t('corvanto.register.opening_float')}
        <input
          type="text"
          inputMode="decimal"
          value={float}
          placeholder={t('corvanto.register.float_placeholder', { example: moneyInputText(10000) })}
          onChange={(event) => setFloat(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') open();
          }}
        />
      </label>
      <button type="button" className="till-button till-button--primary" disabled={minor === undefined || busy !== null} onClick={open}>
        {opening ? t('corvanto.order.working') : t('corvanto.register.open')}
      </button>
    </div>
  );
}
