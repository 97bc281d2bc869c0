// The order's VAT exemption in the header: a chip while it holds, else a button that opens the
// dialog where staff pick the legal ground, check it with the authority where it can be checked,
// cite the buyer's reference and say how it was checked.
import { useEffect, useRef, useState } from 'react';

import { checkExemptionHere } from '../../tax-documents/terminal';
import { commands } from '../../generated/bindings';
import type { CustomerFields, CustomerView, OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useBusyRunner } from '../../ui/busy';
import { useTill } from '../../order/context';
import { TillDialog } from '../../ui/Dialog';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { useAdjustSettings } from '../../order/adjust-settings';
import { candidateLine, candidateMatches, prefillOf, vatGrounds, verificationOf, type ExemptionCandidate, type VatCheck, type VatPrefill } from './vat';

const UNVERIFIED: [string, string] = ['corvanto.vat_exemption.unverified', 'warning'];
const OUTCOME_BADGE: Record<string, [string, string]> = {
  verified: ['corvanto.vat_exemption.verified', 'success'],
  by_hand: ['corvanto.vat_exemption.by_hand_badge', 'success'],
  unverified: UNVERIFIED,
};

// More candidates than this and the list gets a filter.
const FILTER_FROM = 5;

/** The attached customer's record, found by its display name among archived ones too; null without one. */
function useCustomerFields(order: OrderView): CustomerFields | null {
  const [fields, setFields] = useState<CustomerFields | null>(null);
  const { customerId, customerDisplayName } = order;
  useEffect(() => {
    setFields(null);
    if (!customerId) return;
    let live = true;
    void commands
      .customersList({ query: customerDisplayName, includeArchived: true, kind: null, limit: 50, offset: 0 })
      .then((read) => live && read.status === 'ok' && setFields(read.data.items.find((c: CustomerView) => c.customerId === customerId)?.fields ?? null))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [customerId, customerDisplayName]);
  return fields;
}

export function VatExemptionChip({ order }: { order: OrderView }) {
  const { t } = useT();
  const { submit } = useTill();
  const { country } = useAdjustSettings();
  const { busy, run } = useBusyRunner();
  const [open, setOpen] = useState(false);
  const prefill = prefillOf(useCustomerFields(order), vatGrounds(country));
  if (order.status !== 'open') return null;
  const exemption = order.vatExemption;
  if (order.vatExempt && exemption) {
    const ground = vatGrounds(country).find((g) => g.id === exemption.basis);
    const badge = OUTCOME_BADGE[exemption.verification?.outcome ?? 'unverified'] ?? UNVERIFIED;
    return (
      <span className="adjust-chip" role="group" aria-label={t('corvanto.vat_exemption.badge')}>
        <span>{t('corvanto.vat_exemption.badge')}</span>
        <span title={`${ground ? t(ground.label) : exemption.basis}: ${exemption.reference}`}>{exemption.reference}</span>
        <span className={`badge badge--${badge[1]}`}>{t(badge[0])}</span>
        <ConfirmButton
          disabled={busy !== null}
          confirmLabel={t('corvanto.vat_exemption.remove_confirm')}
          onConfirm={() => void run('remove', () => submit('order.remove_vat_exemption', { orderId: order.id }))}
        >
          {t('common.remove')}
        </ConfirmButton>
      </span>
    );
  }
  return (
    <>
      <button type="button" className="till-button till-button--outline" onClick={() => setOpen(true)}>
        {t(prefill ? 'corvanto.vat_exemption.offer_button' : 'corvanto.vat_exemption.button')}
      </button>
      {open ? <VatExemptionDialog order={order} country={country} prefill={prefill} onClose={() => setOpen(false)} /> : null}
    </>
  );
}

const CHECK_TEXT: Record<string, string> = {
  unreachable: 'corvanto.vat_exemption.check_unreachable',
  not_configured: 'corvanto.vat_exemption.check_not_configured',
  bad_input: 'corvanto.vat_exemption.check_bad_input',
};

function CheckResult({ check, picked, onPick }: { check: VatCheck; picked: ExemptionCandidate | null; onPick: (candidate: ExemptionCandidate) => void }) {
  const { t } = useT();
  const [filter, setFilter] = useState('');
  if (!check.ok)
    return (
      <p role="status" title={check.message}>
        {t(CHECK_TEXT[check.reason] ?? CHECK_TEXT.unreachable!)}
      </p>
    );
  if (check.candidates.length === 0) return <p role="status">{t('corvanto.vat_exemption.check_none')}</p>;
  const shown = check.candidates.filter((c) => candidateMatches(c, filter));
  return (
    <fieldset className="adjust-stack">
      <legend>{t('corvanto.vat_exemption.pick_hint')}</legend>
      {check.candidates.length > FILTER_FROM ? (
        <label className="adjust-stack">
          {t('corvanto.vat_exemption.filter_label')}
          <input type="search" value={filter} placeholder={t('corvanto.vat_exemption.filter_placeholder')} onChange={(event) => setFilter(event.target.value)} />
        </label>
      ) : null}
      {shown.map((c, i) => {
        const line = candidateLine(c, (date) => t('corvanto.vat_exemption.valid_until', { date }));
        return (
          <label key={`${c.reference}-${i}`} className="adjust-card">
            <input type="radio" name="vat-candidate" checked={picked === c} onChange={() => onPick(c)} />
            <span>
              <strong>{c.title}</strong>
              {line ? (
                <>
                  <br />
                  <small>{line}</small>
                </>
              ) : null}
            </span>
          </label>
        );
      })}
    </fieldset>
  );
}

// The country comes from the chip that opens the dialog, which has read (and follows) the venue's
// settings already: read afresh here, the dialog would first offer the no-country ground and swap the
// cards under the finger when the read came in.
export function VatExemptionDialog({ order, country, prefill, onClose }: { order: OrderView; country: string | null; prefill?: VatPrefill | null; onClose: () => void }) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const grounds = vatGrounds(country);
  // The venue's grounds arrive after the dialog opens: until one is picked, the customer's or the first of them is.
  const [chosen, setBasis] = useState<string | null>(prefill?.basis ?? null);
  const basis = grounds.find((g) => g.id === chosen)?.id ?? grounds[0]?.id ?? 'other';
  const [buyerId, setBuyerId] = useState(prefill?.buyerId ?? '');
  const [check, setCheck] = useState<VatCheck | null>(null);
  const [checking, setChecking] = useState(false);
  const [picked, setPicked] = useState<ExemptionCandidate | null>(null);
  const [reference, setReference] = useState(prefill?.reference ?? '');
  const [byHand, setByHand] = useState(false);
  const [removesVat, setRemovesVat] = useState(true);
  const result = useRef<HTMLDivElement>(null);
  const ground = grounds.find((g) => g.id === basis) ?? grounds[0];
  const ready = reference.trim() !== '' && busy === null;
  const forget = () => {
    setCheck(null);
    setPicked(null);
  };
  useEffect(() => {
    if (check) result.current?.scrollIntoView({ block: 'nearest' });
  }, [check]);
  const runCheck = async () => {
    setChecking(true);
    const asked = { country: country ?? '', basis, buyerTin: buyerId, businessDate: order.businessDate };
    const answer = await checkExemptionHere(asked).catch((error: unknown) => ({ ok: false as const, reason: 'unreachable' as const, message: String(error) }));
    setCheck({ ...answer, checkedAt: new Date().toISOString() });
    setPicked(null);
    setChecking(false);
  };
  const pick = (candidate: ExemptionCandidate) => {
    setPicked(candidate);
    setReference(candidate.reference);
  };
  const apply = () =>
    ready &&
    void run('vat', async () => {
      onClose();
      const verification = verificationOf(picked && check ? { check, candidate: picked } : null, byHand, new Date());
      await submit('order.apply_vat_exemption', { orderId: order.id, basis, reference: reference.trim(), removesVat, verification });
    });
  const footer = (
    <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={apply}>
      {busy === 'vat' ? t('corvanto.order.working') : t('common.apply')}
    </button>
  );
  return (
    <TillDialog title={t('corvanto.vat_exemption.sheet_title')} onClose={onClose} cancel="till" footer={footer} wide>
      <p>{t('corvanto.vat_exemption.sheet_intro')}</p>
      <fieldset className="adjust-stack">
        <legend>{t('corvanto.vat_exemption.basis_label')}</legend>
        {grounds.map((g) => (
          <label key={g.id} className="adjust-card">
            <input
              type="radio"
              name="vat-basis"
              checked={basis === g.id}
              onChange={() => {
                setBasis(g.id);
                forget();
              }}
            />
            <span>
              <strong>{t(g.label)}</strong>
              <br />
              <small>{t(g.hint)}</small>
            </span>
          </label>
        ))}
      </fieldset>
      {ground?.verifiable ? (
        <div className="adjust-stack">
          <label className="adjust-stack">
            {t('corvanto.vat_exemption.buyer_id_label')}
            <input
              type="text"
              value={buyerId}
              onChange={(event) => {
                setBuyerId(event.target.value);
                forget();
              }}
            />
          </label>
          <small>{t('corvanto.vat_exemption.buyer_id_hint')}</small>
          <button type="button" className="till-button till-button--outline" disabled={buyerId.trim() === '' || checking} onClick={() => void runCheck()}>
            {checking ? t('corvanto.order.working') : t('corvanto.vat_exemption.check')}
          </button>
          <div ref={result}>{check ? <CheckResult check={check} picked={picked} onPick={pick} /> : null}</div>
        </div>
      ) : null}
      <label className="adjust-stack">
        {t('corvanto.vat_exemption.reference_label')}
        <textarea
          maxLength={500}
          value={reference}
          onChange={(event) => {
            setReference(event.target.value);
            if (picked && event.target.value !== picked.reference) setPicked(null);
          }}
        />
      </label>
      <small>{t('corvanto.vat_exemption.reference_hint')}</small>
      {picked ? null : (
        <>
          <label className="adjust-check">
            <input type="checkbox" checked={byHand} onChange={(event) => setByHand(event.target.checked)} />
            {t('corvanto.vat_exemption.by_hand')}
          </label>
          {byHand ? null : <p className="till__hint">{t('corvanto.vat_exemption.unverified_note')}</p>}
        </>
      )}
      <label className="adjust-check">
        <input type="checkbox" checked={removesVat} onChange={(event) => setRemovesVat(event.target.checked)} />
        {t('corvanto.vat_exemption.removes_vat')}
      </label>
      <small>{t('corvanto.vat_exemption.removes_vat_hint')}</small>
    </TillDialog>
  );
}
