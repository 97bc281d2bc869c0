// "Pair a device": a pairing code with the master's addresses and fingerprint, as text to type
// and as the QR code a phone or tablet scans; it turns into "has joined" once a device took it.
import QRCode from 'qrcode';
import { useEffect, useRef, useState } from 'react';

import { useCodeWatch } from '../connection/code-watch';
import type { DeviceView, LanStatus, MintedPairingCode } from '../generated/records';
import { useT } from '../i18n/react';
import { onEvent } from '../platform/client';
import { product } from '../skin/product';
import { TillDialog } from '../ui/Dialog';
import { clockText } from '../format/ages';
import type { Method } from './device-reads';
import { saveBlocked, workingCopy, type WorkingCopy } from './device-settings';
import { DeviceSettingsSections, saveDeviceSettings, settingsChanged, useFiscalOn } from './DeviceSettingsDialog';
import { shortFingerprint } from '../connection/fingerprint';
import { writePairingLink } from '../connection/pairing-link';
import { isolateLtr } from '../i18n/i18n';

export type Minted = MintedPairingCode & { mintedAt: number };
type Joined = { deviceId: string; name: string; role: string };

const JOINED_ROLES = ['terminal', 'kds', 'display', 'kiosk'];

/** Each address the master listens on, as "host:port" (an IPv6 host in brackets). */
export function listenAddresses(lan: Pick<LanStatus, 'addresses' | 'listeningOn' | 'port'>): string[] {
  const port = lan.listeningOn ?? lan.port;
  return lan.addresses.map((host) => (host.includes(':') && !host.startsWith('[') ? `[${host}]:${port}` : `${host}:${port}`));
}

function QrImage({ text, size, label }: { text: string; size: number; label: string }) {
  const [svg, setSvg] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    QRCode.toString(text, { type: 'svg', margin: 2, width: size, color: { dark: '#000000', light: '#ffffff' } }).then(
      (drawn) => live && setSvg(drawn),
      () => live && setSvg(null),
    );
    return () => {
      live = false;
    };
  }, [text, size]);
  if (svg === null) return <div className="devices-qr" style={{ width: size, height: size }} />;
  return <img className="devices-qr" src={`data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`} width={size} height={size} alt={label} />;
}

/** Once a listed device joined: its settings, saved before another code or on closing. */
function JoinedSetup({ device, methods, actorStaffId, minting, onMint, onSaved, onClose }: {
  device: DeviceView; methods: readonly Method[]; actorStaffId: string; minting: boolean; onMint: () => void; onSaved: () => void; onClose: () => void;
}) {
  const { t } = useT();
  const [copy, setCopy] = useState<WorkingCopy>(() => workingCopy(device));
  const [saving, setSaving] = useState(false);
  const fiscalOn = useFiscalOn();
  const changed = settingsChanged(device, copy, methods);
  const blocked = saveBlocked(copy, device.role) || saving;
  const saveThen = async (then: () => void) => {
    if (blocked) return;
    if (changed) {
      setSaving(true);
      const saved = await saveDeviceSettings(device, copy, methods, actorStaffId);
      setSaving(false);
      onSaved();
      if (!saved) return;
    }
    then();
  };
  return (
    <>
      <p className="devices-muted">{t('corvanto.devices.pair_joined_setup_hint')}</p>
      <DeviceSettingsSections device={device} copy={copy} change={setCopy} methods={methods} fiscalOn={fiscalOn} />
      <div className="devices-pair__joined-buttons">
        <button type="button" className="button-outline" disabled={blocked || minting} onClick={() => void saveThen(onMint)}>{t('corvanto.devices.pair_another')}</button>
        <button type="button" className="button-primary" disabled={blocked} onClick={() => void saveThen(onClose)}>
          {saving ? t('common.working') : changed ? t('corvanto.devices.pair_joined_save') : t('common.done')}
        </button>
      </div>
    </>
  );
}

export function PairDialog({ lan, kioskOn, minted, minting, onMint, onClose, devices = [], methods = [], actorStaffId = '', onSaved = () => undefined }: {
  lan: LanStatus;
  kioskOn: boolean;
  minted: Minted | null;
  minting: boolean;
  onMint: () => void;
  onClose: () => void;
  devices?: readonly DeviceView[];
  methods?: readonly Method[];
  actorStaffId?: string;
  onSaved?: () => void;
}) {
  const { t } = useT();
  const [alive, setAlive] = useState<boolean | null>(null);
  const [joined, setJoined] = useState<Joined | null>(null);
  const shownCode = useRef<string | null>(null);
  shownCode.current = minted?.code ?? null;

  // A new code starts a new view: alive until the master says otherwise, nobody joined yet.
  useEffect(() => {
    setAlive(null);
    setJoined(null);
  }, [minted?.code]);
  const now = useCodeWatch(minted?.code ?? null, (_code, live) => setAlive(live));
  useEffect(
    () =>
      onEvent('device.paired', (event) => {
        if (shownCode.current === null || event.payload.role === 'agent') return;
        setJoined({ deviceId: event.payload.deviceId, name: event.payload.name, role: event.payload.role });
      }),
    [],
  );

  const addresses = listenAddresses(lan);
  const fingerprint = lan.certSha256 ?? '';
  const left = minted ? Math.max(0, minted.ttlSeconds - Math.floor((now - minted.mintedAt) / 1000)) : 0;
  const state = !minted ? 'none' : left === 0 ? 'expired' : alive === false ? 'gone' : 'live';
  const stepRole = kioskOn ? t('corvanto.devices.pair_step_role_kiosk') : t('corvanto.devices.pair_step_role');
  const appQr = (
    <div className="devices-pair__app">
      <QrImage text={`https://${product.site}`} size={72} label={t('corvanto.devices.get_the_app')} />
      <p>{t('corvanto.devices.get_the_app')}</p>
    </div>
  );
  const addressList = (
    <>
      <ul className="devices-pair__addresses" aria-label={t('corvanto.devices.pair_type_title')}>
        {addresses.map((a) => <li key={a} dir="ltr">{isolateLtr(a)}</li>)}
      </ul>
      {addresses.length > 1 ? <p className="devices-muted">{t('corvanto.devices.pair_many_addresses')}</p> : null}
    </>
  );
  const newCode = (
    <button type="button" className="button-outline" disabled={minting} onClick={onMint}>{minting ? t('common.working') : t('corvanto.devices.pair_again')}</button>
  );
  const codeBlock = minted ? (
    <>
      <p className="devices-pair__code" aria-label={t('corvanto.devices.pair_step_code')}>{isolateLtr(minted.code)}</p>
      <p role="timer">{t('corvanto.devices.code_valid_for', { clock: clockText(left) })}</p>
      <p className="devices-muted">{t('corvanto.devices.fingerprint_line', { fingerprint: isolateLtr(shortFingerprint(fingerprint)) })}</p>
    </>
  ) : null;

  let body;
  let footer;
  if (joined) {
    const role = JOINED_ROLES.includes(joined.role) ? joined.role : 'terminal';
    const listed = devices.find((d) => d.id === joined.deviceId && d.active);
    body = (
      <>
        <p className="devices-pair__joined" role="status">
          <span aria-hidden="true">✓ </span>
          {t(`corvanto.devices.pair_joined_${role}`, { name: joined.name })}
        </p>
        {listed ? (
          <JoinedSetup key={listed.id} device={listed} methods={methods} actorStaffId={actorStaffId} minting={minting} onMint={onMint} onSaved={onSaved} onClose={onClose} />
        ) : null}
      </>
    );
    footer = listed ? (
      <span />
    ) : (
      <>
        <button type="button" className="button-outline" disabled={minting} onClick={onMint}>{t('corvanto.devices.pair_another')}</button>
        <button type="button" className="button-primary" onClick={onClose}>{t('common.done')}</button>
      </>
    );
  } else if (lan.listeningOn === null) {
    body = <p className="devices-error">{t('corvanto.devices.pair_not_listening')}</p>;
  } else if (state === 'live' && minted && fingerprint !== '' && addresses.length > 0) {
    const link = writePairingLink({ addresses, code: minted.code, fingerprint });
    body = (
      <div className="devices-pair">
        <div className="devices-pair__step">
          <p>{stepRole}</p>
          {appQr}
        </div>
        <div className="devices-pair__columns">
          <section>
            <h3>{t('corvanto.devices.pair_scan_title')}</h3>
            <QrImage text={link} size={200} label={t('corvanto.devices.pair_qr_label')} />
            <p className="devices-muted">{t('corvanto.devices.pair_scan_hint')}</p>
          </section>
          <section>
            <h3>{t('corvanto.devices.pair_type_title')}</h3>
            {addressList}
            {codeBlock}
            {newCode}
          </section>
        </div>
      </div>
    );
  } else {
    body = (
      <ol className="devices-pair__steps">
        <li>
          <p>{stepRole}</p>
          {appQr}
        </li>
        <li>
          {addresses.length > 0 ? (
            <>
              <p>{t('corvanto.devices.pair_step_address')}</p>
              {addressList}
            </>
          ) : (
            <p className="devices-error">{t('corvanto.devices.pair_no_address')}</p>
          )}
        </li>
        <li>
          <p>{t('corvanto.devices.pair_step_code')}</p>
          {state === 'none' ? (
            <button type="button" className="button-primary" disabled={minting} onClick={onMint}>{t('corvanto.devices.pair_mint')}</button>
          ) : state === 'expired' || state === 'gone' ? (
            <>
              <p className="devices-warn">{state === 'expired' ? t('corvanto.devices.code_expired_short') : t('corvanto.devices.code_gone_short')}</p>
              {newCode}
            </>
          ) : (
            <>
              {codeBlock}
              {newCode}
            </>
          )}
        </li>
      </ol>
    );
  }
  return (
    <TillDialog title={t('corvanto.devices.pair_title')} wide onClose={joined ? () => undefined : onClose} footer={footer ?? <button type="button" className="button-outline" onClick={onClose}>{t('common.close')}</button>}>
      <p>{t('corvanto.devices.pair_description')}</p>
      {body}
    </TillDialog>
  );
}
