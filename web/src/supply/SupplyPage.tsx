// The supply page: ordering stock from local suppliers is announced, not yet done. It says where
// the venue is as suppliers see it and leads to the settings that place it.
import { useNavigate } from 'react-router-dom';

import { useT } from '../i18n/react';
import { useVenueSettingsRead } from '../platform/venue-settings';
import { holdsPermission, permissionsKnown, useStaffState } from '../staff/state';
import { locationText, readSupply, supplySettings } from './rules';
import './supply.css';

const P = 'corvanto.supply.';

/** `master`: the supply and business-details tabs are offered only on the master. */
export function SupplyPage({ master }: { master: boolean }) {
  const { t, language } = useT();
  const navigate = useNavigate();
  const staff = useStaffState();
  const [settings, read] = useVenueSettingsRead(readSupply, supplySettings({}));
  const writes = holdsPermission('venue.write', staff);
  // The settings tabs this page leads to are listed only on the master, to holders of "venue.write".
  const tabsOffered = master && writes;
  const open = (tab: string) => navigate('/settings', { state: { tab } });
  const title = (
    <h1 className="supply__title">
      {t(`${P}title`)} <span className="supply__badge">{t(`${P}coming`)}</span>
    </h1>
  );
  if (permissionsKnown(staff) && !writes) return <div className="supply">{title}<p>{t(`${P}not_permitted`)}</p></div>;
  if (!read) return <div className="supply">{title}</div>;
  if (!settings.enabled) {
    return (
      <div className="supply">
        {title}
        <p>{t(`${P}off`)}</p>
        {tabsOffered ? <button type="button" className="till-button" onClick={() => open('supply')}>{t(`${P}open_settings`)}</button> : null}
      </div>
    );
  }
  const location = locationText(settings, language);
  let where;
  if (!settings.country) {
    where = <><p>{t(`${P}no_country`)}</p>{tabsOffered ? <button type="button" className="till-button" onClick={() => open('identity')}>{t(`${P}set_country`)}</button> : null}</>;
  } else if (!settings.city) {
    where = <><p>{t(`${P}no_city`)}</p>{tabsOffered ? <button type="button" className="till-button" onClick={() => open('supply')}>{t(`${P}set_city`)}</button> : null}</>;
  } else where = <p>{t(`${P}not_yet_body`)}</p>;
  return (
    <div className="supply">
      {title}
      <section className="supply__card">
        <h2>{t(`${P}headline`)}</h2>
        <p>{t(`${P}lead`)}</p>
      </section>
      <section className="supply__section">
        <h2>{t(`${P}suppliers_title`)}</h2>
        {location ? <p className="supply__where">{location}</p> : null}
        {where}
      </section>
      {tabsOffered ? (
        <p className="supply__foot">
          {t(`${P}turn_off_hint`)} <button type="button" className="till-button till-button--outline" onClick={() => open('supply')}>{t(`${P}open_settings`)}</button>
        </p>
      ) : null}
    </div>
  );
}
