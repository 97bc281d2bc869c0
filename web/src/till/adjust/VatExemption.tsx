// The order's VAT exemption in the header: a chip while it holds, else a button that opens the
// dialog where staff pick the legal ground, cite the buyer's reference and say how it was checked.
import { useState } from 'react';

import type { OrderView } from '../../generated/records';
import { useT } from '../../i18n/react';
import { useBusyRunner } from '../../ui/busy';
import { useTill } from '../../order/context';
import { TillDialog } from '../../ui/Dialog';
import { ConfirmButton } from '../../ui/ConfirmButton';
import { useAdjustSettings } from '../../order/adjust-settings';
import { checkVatExemption, vatGrounds, verificationOf, type VatCheck } from './vat';

const UNVERIFIED: [string, string] = ['corvanto.vat_exemption.unverified', 'warning'];
const OUTCOME_BADGE: Record<string, [string, string]> = {
  verified: ['corvanto.vat_exemption.verified', 'success'],
  by_hand: ['corvanto.vat_exemption.by_hand_badge', 'success'],
  unverified: UNVERIFIED,
};

export function VatExemptionChip({ order }: { order: OrderView }) {
  const { t } = useT();
  const { submit } = useTill();
  const { country } = useAdjustSettings();
  const { busy, run } = useBusyRunner();
  const [open, setOpen] = useState(false);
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
        {t('corvanto.vat_exemption.button')}
      </button>
      {open ? <VatExemptionDialog order={order} onClose={() => setOpen(false)} /> : null}
    </>
  );
}

const CHECK_TEXT: Record<VatCheck['reason'], string> = {
  unreachable: 'corvanto.vat_exemption.check_unreachable',
  not_configured: 'corvanto.vat_exemption.check_not_configured',
  bad_input: 'corvanto.vat_exemption.check_bad_input',
};

export function VatExemptionDialog({ order, onClose }: { order: OrderView; onClose: () => void }) {
  const { t } = useT();
  const { submit, run, busy } = useTill();
  const { country } = useAdjustSettings();
  const grounds = vatGrounds(country);
  // The venue's grounds arrive after the dialog opens: until one is picked, the first of them is.
  const [picked, setBasis] = useState<string | null>(null);
  const basis = grounds.find((g) => g.id === picked)?.id ?? grounds[0]?.id ?? 'other';
  const [buyerId, setBuyerId] = useState('');
  const [check, setCheck] = useState<VatCheck | null>(null);
  const [checking, setChecking] = useState(false);
  const [reference, setReference] = useState('');
  const [byHand, setByHand] = useState(false);
  const [removesVat, setRemovesVat] = useState(true);
  const ground = grounds.find((g) => g.id === basis) ?? grounds[0];
  const ready = reference.trim() !== '' && busy === null;
  const apply = () =>
    ready &&
    void run('vat', async () => {
      onClose();
      await submit('order.apply_vat_exemption', { orderId: order.id, basis, reference: reference.trim(), removesVat, verification: verificationOf(byHand, new Date()) });
    });
  const footer = (
    <>
      <button type="button" className="till-button till-button--outline" onClick={onClose}>
        {t('common.cancel')}
      </button>
      <button type="button" className="till-button till-button--primary" disabled={!ready} onClick={apply}>
        {busy === 'vat' ? t('corvanto.order.working') : t('common.apply')}
      </button>
    </>
  );
  return (
    <TillDialog title={t('corvanto.vat_exemption.sheet_title')} onClose={onClose} footer={footer} wide>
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
                setCheck(null);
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
          <label>
            {t('corvanto.vat_exemption.buyer_id_label')}
            <input
              type="text"
              value={buyerId}
              onChange={(event) => {
                setBuyerId(event.target.value);
                setCheck(null);
              }}
            />
          </label>
          <small>{t('corvanto.vat_exemption.buyer_id_hint')}</small>
          <button
            type="button"
            className="till-button till-button--outline"
            disabled={buyerId.trim() === '' || checking}
            onClick={() => {
              setChecking(true);
              void checkVatExemption().then((answer) => {
                setCheck(answer);
                setChecking(false);
              });
            }}
          >
            {checking ? t('corvanto.order.working') : t('corvanto.vat_exemption.check')}
          </button>
          {check ? (
            <p role="status" title={check.message}>
              {t(CHECK_TEXT[check.reason])}
            </p>
          ) : null}
        </div>
      ) : null}
      <label className="adjust-stack">
        {t('corvanto.vat_exemption.reference_label')}
        <textarea maxLength={500} value={reference} onChange={(event) => setReference(event.target.value)} />
      </label>
      <small>{t('corvanto.vat_exemption.reference_hint')}</small>
      <label className="adjust-check">
        <input type="checkbox" checked={byHand} onChange={(event) => setByHand(event.target.checked)} />
        {t('corvanto.vat_exemption.by_hand')}
      </label>
      {byHand ? null : <p className="till__hint">{t('corvanto.vat_exemption.unverified_note')}</p>}
      <label className="adjust-check">
        <input type="checkbox" checked={removesVat} onChange={(event) => setRemovesVat(event.target.checked)} />
        {t('corvanto.vat_exemption.removes_vat')}
      </label>
      <small>{t('corvanto.vat_exemption.removes_vat_hint')}</small>
    </TillDialog>
  );
}
