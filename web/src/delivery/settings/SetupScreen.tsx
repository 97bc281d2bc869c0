// The "Online orders" tab before it runs: what online orders do, the connect panel with the
// enrollment key, and the venues the key unlocked, each assigned to brands or skipped.
import type { BrandDoc } from '../../generated/records';
import { useT } from '../../i18n/react';
import { platformLabel } from '../../platform/platforms';
import {
  canStartReceiving, checkBridgeAddress, DEFAULT_BRIDGE_NAME, EXAMPLE_BRIDGE_URL, headlineOf, mainAction, type SetupFacts, type VenueChoice,
} from './connection';
import type { Unlocked } from './flows';

export const S = 'corvanto.online_setup.';
const BADGES = ['wolt', 'glovo', 'bolt', 'deliveroo', 'ubereats'] as const;
const POINTS = [1, 2, 3, 4] as const;

export function SetupHeader({ headline }: { headline: 'offer' | 'setup' | 'other' }) {
  const { t } = useT();
  return (
    <header className="online-setup__header">
      <ul className="online-setup__badges" aria-label={t(`${S}badges`)}>
        {BADGES.map((p) => <li key={p} className="online-setup__badge">{platformLabel(p)}</li>)}
      </ul>
      <h2 className="settings-block__title">{t(`${S}headline_${headline}`)}</h2>
      <p>{t(`${S}lead_${headline}`)}</p>
    </header>
  );
}

/** The text shown for an address that cannot be used, or null when it can. */
export function addressProblem(t: (key: string, values?: Record<string, unknown>) => string, typed: string): string | null {
  const checked = checkBridgeAddress(typed);
  if (checked.ok) return null;
  return checked.reason === 'plain_http' ? t(`${S}plain_http`) : t(`${S}not_an_address`, { example: EXAMPLE_BRIDGE_URL });
}

export type ConnectDraft = { key: string; custom: boolean; address: string };

function ConnectPanel({ draft, onDraft, busy, onConnect, onCancel }: {
  draft: ConnectDraft; onDraft: (d: ConnectDraft) => void; busy: boolean; onConnect: () => void; onCancel: () => void;
}) {
  const { t } = useT();
  const checked = draft.custom && draft.address.trim() !== '' ? checkBridgeAddress(draft.address) : null;
  const canConnect = !busy && draft.key.trim() !== '' && (!draft.custom || draft.address.trim() !== '');
  return (
    <section role="region" className="settings-block" aria-label={t(`${S}connect`)}>
      <p>{t(`${S}panel_intro`)}</p>
      {draft.custom ? (
        <>
          <label className="settings-row">
            <span>{t(`${S}address_label`)}</span>
            <input type="url" value={draft.address} placeholder={EXAMPLE_BRIDGE_URL} onChange={(e) => onDraft({ ...draft, address: e.target.value })} />
          </label>
          <p className="settings-row__hint">{t(`${S}address_hint`, { bridge: DEFAULT_BRIDGE_NAME })}</p>
          {checked?.ok && checked.url !== draft.address.trim() ? <p className="settings-row__hint">{t(`${S}address_used`, { address: checked.url })}</p> : null}
          <button type="button" className="till-button till-button--outline" onClick={() => onDraft({ ...draft, custom: false, address: '' })}>
            {t(`${S}use_default`, { bridge: DEFAULT_BRIDGE_NAME })}
          </button>
        </>
      ) : (
        <div className="settings-row">
          <span>{t(`${S}bridge_label`)}</span>
          <strong>{DEFAULT_BRIDGE_NAME}</strong>
          <p className="settings-row__hint">{t(`${S}bridge_hosted`)}</p>
          <button type="button" className="till-button till-button--outline" onClick={() => onDraft({ ...draft, custom: true })}>{t(`${S}use_custom`)}</button>
        </div>
      )}
      <label className="settings-row">
        <span>{t(`${S}key_label`)}</span>
        <input type="text" autoComplete="off" value={draft.key} onChange={(e) => onDraft({ ...draft, key: e.target.value })} />
      </label>
      <p className="settings-row__hint">{t(`${S}key_hint`)}</p>
      <div className="online-setup__actions">
        <button type="button" className="till-button" disabled={!canConnect} onClick={onConnect}>{t(`${S}connect`)}</button>
        <button type="button" className="till-button till-button--outline" onClick={onCancel}>{t('common.cancel')}</button>
      </div>
    </section>
  );
}

function BrandChoice({ venue, brands, choice, onChoice }: { venue: string; brands: readonly BrandDoc[]; choice: VenueChoice; onChoice: (c: VenueChoice) => void }) {
  const { t } = useT();
  const chosen = choice.skip ? [] : choice.brands;
  const fallback = choice.skip ? null : choice.fallbackBrand;
  const toggle = (slug: string, on: boolean) => {
    const next = on ? [...chosen, slug] : chosen.filter((b) => b !== slug);
    onChoice({ skip: false, brands: next, fallbackBrand: fallback !== null && next.includes(fallback) ? fallback : next[0] ?? null });
  };
  return (
    <fieldset className="settings-block">
      <legend>{t(`${S}lands_under`)}</legend>
      <label className="settings-row">
        <input type="checkbox" checked={choice.skip} onChange={(e) => onChoice(e.target.checked ? { skip: true } : { skip: false, brands: [], fallbackBrand: null })} />
        <span>{t(`${S}skip`)}</span>
      </label>
      {choice.skip ? null : (
        <>
          {brands.map((b) => (
            <label key={b.slug} className="settings-row">
              <input type="checkbox" checked={chosen.includes(b.slug)} onChange={(e) => toggle(b.slug, e.target.checked)} />
              <span>{b.name ?? b.slug}</span>
            </label>
          ))}
          <label className="settings-row">
            <span>{t(`${S}fallback_label`)}</span>
            <select aria-label={`${t(`${S}fallback_label`)} ${venue}`} value={fallback ?? ''} onChange={(e) => onChoice({ skip: false, brands: chosen, fallbackBrand: e.target.value || null })}>
              <option value="">—</option>
              {chosen.map((slug) => <option key={slug} value={slug}>{brands.find((b) => b.slug === slug)?.name ?? slug}</option>)}
            </select>
          </label>
        </>
      )}
    </fieldset>
  );
}

export function venueTitle(v: Unlocked['venues'][number]): string {
  const first = 'listings' in v.inspection ? v.inspection.listings[0]?.venueName : undefined;
  return v.name || first || v.venueId;
}

function UnlockedVenues({ unlocked, brands, choices, onChoice, busy, onStart, onCancel, onAgain }: {
  unlocked: Unlocked; brands: readonly BrandDoc[]; choices: Record<string, VenueChoice>; onChoice: (venue: string, c: VenueChoice) => void;
  busy: boolean; onStart: () => void; onCancel: () => void; onAgain: () => void;
}) {
  const { t } = useT();
  const venues = unlocked.venues;
  const headline = venues.length === 0 ? t(`${S}unlocked_none`)
    : venues.length === 1 ? t(`${S}unlocked_one`, { venue: venueTitle(venues[0]!) }) : t(`${S}unlocked_many`, { count: venues.length });
  return (
    <section role="region" className="settings-block" aria-label={headline}>
      <h3>{headline}</h3>
      {unlocked.locationId ? <p>{t(`${S}site`, { location: unlocked.locationId })}</p> : null}
      {venues.length === 0 ? (
        <>
          <p>{t(`${S}no_venues_help`)}</p>
          <button type="button" className="till-button" disabled={busy} onClick={onAgain}>{t(`${S}venues_at_site`)}</button>
        </>
      ) : venues.map((v) => (
        <article key={v.venueId} role="group" className="online-setup__venue" aria-label={venueTitle(v)}>
          <h4>{venueTitle(v)}</h4>
          {'error' in v.inspection ? <p role="alert">{t(`${S}inspect_failed`, { message: v.inspection.error })}</p> : (
            <ul>
              {v.inspection.listings.map((l) => (
                <li key={l.platform}>
                  <span className="online-setup__badge">{platformLabel(l.platform)}</span>{' '}
                  {t(`${S}listing_${l.venueType}`)} · {t(l.enabled ? `${S}wired` : `${S}not_wired`)}
                  {l.acceptMode ? ` · ${t(l.acceptMode === 'auto' ? `${S}mode_auto` : `${S}mode_manual`)}` : ''}
                </li>
              ))}
            </ul>
          )}
          <BrandChoice venue={venueTitle(v)} brands={brands} choice={choices[v.venueId] ?? { skip: false, brands: [], fallbackBrand: null }} onChoice={(c) => onChoice(v.venueId, c)} />
        </article>
      ))}
      <div className="online-setup__actions">
        {venues.length > 0 ? (
          <button type="button" className="till-button" disabled={busy || !canStartReceiving(venues.map((v) => v.venueId), choices)} onClick={onStart}>{t(`${S}start`)}</button>
        ) : null}
        <button type="button" className="till-button till-button--outline" onClick={onCancel}>{t('common.cancel')}</button>
      </div>
      <p className="settings-row__hint">{t(`${S}cancel_note`)}</p>
    </section>
  );
}

export type SetupProps = {
  facts: SetupFacts;
  master: boolean;
  brands: readonly BrandDoc[];
  busy: boolean;
  panelOpen: boolean;
  draft: ConnectDraft;
  unlocked: Unlocked | null;
  choices: Record<string, VenueChoice>;
  onDraft: (d: ConnectDraft) => void;
  onOpenPanel: () => void;
  onClosePanel: () => void;
  onEnrol: () => void;
  onVenues: () => void;
  onChoice: (venue: string, c: VenueChoice) => void;
  onStart: () => void;
  onCancelVenues: () => void;
  onResume: () => void;
  onForget: () => void;
};

export function SetupScreen(p: SetupProps) {
  const { t } = useT();
  const headline = headlineOf(p.facts, p.panelOpen || p.unlocked !== null);
  const configuredOff = !p.facts.enabled && headlineOf(p.facts, false) === 'other';
  const action = mainAction(p.facts);
  return (
    <div className="online-setup">
      <SetupHeader headline={headline} />
      {headline === 'offer' ? (
        <ul className="online-setup__points">
          {POINTS.map((n) => (
            <li key={n}><strong>{t(`${S}point${n}_title`)}</strong> {t(`${S}point${n}_body`)}</li>
          ))}
        </ul>
      ) : null}
      {!p.master ? <p role="note">{t(`${S}master_only`)}</p> : p.unlocked ? (
        <UnlockedVenues unlocked={p.unlocked} brands={p.brands} choices={p.choices} onChoice={p.onChoice} busy={p.busy} onStart={p.onStart} onCancel={p.onCancelVenues} onAgain={p.onVenues} />
      ) : p.panelOpen ? (
        <ConnectPanel draft={p.draft} onDraft={p.onDraft} busy={p.busy} onConnect={p.onEnrol} onCancel={p.onClosePanel} />
      ) : (
        <div className="online-setup__actions">
          {configuredOff ? <button type="button" className="till-button" disabled={p.busy} onClick={p.onResume}>{t(`${S}resume`)}</button> : null}
          <button type="button" className={configuredOff ? 'till-button till-button--outline' : 'till-button'} disabled={p.busy} onClick={action === 'venues' ? p.onVenues : p.onOpenPanel}>
            {t(action === 'venues' ? `${S}venues_at_site` : `${S}connect_open`)}
          </button>
          {configuredOff ? <button type="button" className="till-button till-button--outline" disabled={p.busy} onClick={p.onForget}>{t(`${S}forget`)}</button> : null}
        </div>
      )}
      {headline === 'offer' && p.master && !p.panelOpen ? <p className="settings-row__hint">{t(`${S}offer_foot`)}</p> : null}
    </div>
  );
}
