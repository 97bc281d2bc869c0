// The staff's way into a kiosk: the code pad, the maintenance menu and the screen after leaving
// kiosk mode. Every act is recorded for the master before it runs, so a record of a power-off is
// queued even when the device goes down at once.
import { useEffect, useRef, useState } from 'react';

import { commands, type CommandError } from '../generated/bindings';
import type { KioskDeviceFacts, KioskPower } from '../generated/records';
import { isolateLtr } from '../i18n/i18n';
import { useT } from '../i18n/react';
import { logger } from '../logger';
import { submitWithId } from '../platform/client';
import { member } from '../platform/guards';
import { ConfirmButton } from '../ui/ConfirmButton';
import { recordKioskMaintenance, type MaintenanceAction, type QueueDeps } from './maintenance';

export type DoorStage = 'pad' | 'menu' | 'left';
export const STAGE_LIMIT_MS: Record<DoorStage, number> = { pad: 10_000, menu: 60_000, left: 600_000 };
export type KioskProfile = { deviceId: string | null; deviceName: string | null; masterUrl: string | null; masterCertSha256: string | null };

/** The first eight hexadecimal digits of the master's certificate digest, as two groups of four. */
export function shortFingerprint(digest: string | null | undefined): string | null {
  const hex = (digest ?? '').replace(/[^0-9a-f]/gi, '').slice(0, 8).toUpperCase();
  return hex ? `${hex.slice(0, 4)} ${hex.slice(4)}`.trim() : null;
}

export function queueDeps(deviceId: string | null): QueueDeps {
  let storage: Storage | null = null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  return {
    storage,
    send: (record) =>
      submitWithId(record.commandId, 'kiosk.maintenance', { action: record.action, occurredAt: record.occurredAt }, {
        deviceId: deviceId || 'kiosk',
        staffId: 'kiosk',
        at: Date.parse(record.occurredAt),
      }),
    log: (message, detail) => logger.warn(`${message}: ${JSON.stringify(detail)}`),
  };
}

const detailOf = (error: CommandError) => (typeof error === 'string' ? error : error.kind === 'rejected' ? error.rejection.message : error.message);

export function KioskDoor({ profile, live, stage, onStage, printTest }: {
  profile: KioskProfile;
  live: boolean;
  stage: DoorStage;
  onStage: (stage: DoorStage | null) => void;
  /** The test page on this kiosk's printer: false when it has none. */
  printTest: () => Promise<boolean>;
}) {
  const { t } = useT();
  const [digits, setDigits] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [facts, setFacts] = useState<KioskDeviceFacts | null>(null);
  const [update, setUpdate] = useState<string | null>(null);
  const deps = useRef(queueDeps(profile.deviceId));
  const record = (action: MaintenanceAction) => recordKioskMaintenance(action, deps.current);

  const close = async (withRecord: boolean) => {
    const locked = await commands.kioskLockEngage().catch(() => null);
    if (locked?.status !== 'ok') logger.warn('kiosk: could not re-lock');
    if (withRecord) void record('back_to_ordering');
    setDigits('');
    setMessage(null);
    onStage(null);
  };

  // Inactivity: every touch re-arms the stage's limit while no action runs.
  useEffect(() => {
    if (busy) return;
    let timer = setTimeout(() => void close(stage !== 'pad'), STAGE_LIMIT_MS[stage]);
    const touch = () => {
      clearTimeout(timer);
      timer = setTimeout(() => void close(stage !== 'pad'), STAGE_LIMIT_MS[stage]);
    };
    window.addEventListener('pointerdown', touch, true);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('pointerdown', touch, true);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stage, busy]);

  useEffect(() => {
    if (stage !== 'menu') return;
    let current = true;
    commands.kioskDeviceFacts().then((answer) => current && answer.status === 'ok' && setFacts(answer.data), () => undefined);
    return () => {
      current = false;
    };
  }, [stage]);

  const tryCode = async () => {
    if (!digits || busy) return;
    setBusy(true);
    const typed = digits;
    setDigits('');
    try {
      const answer = await commands.kioskDoorOpen({ code: typed });
      if (answer.status === 'error') {
        logger.warn('kiosk: the door check failed');
        setMessage(t('corvanto.kiosk_door.check_failed'));
        return;
      }
      const kind = member(answer.data, 'kind');
      const shutFor = member(answer.data, 'shutForSecs');
      const left = member(answer.data, 'secondsLeft');
      if (kind === 'opened') {
        setMessage(null);
        void record('unlocked');
        onStage('menu');
      } else if (kind === 'wrong' && typeof shutFor === 'number') {
        void record('locked_out');
        setMessage(t('corvanto.kiosk_door.too_many', { count: Math.ceil(shutFor / 60) }));
      } else if (kind === 'wrong') {
        setMessage(t('corvanto.kiosk_door.wrong'));
      } else if (kind === 'shut') {
        setMessage(t('corvanto.kiosk_door.too_many', { count: Math.ceil((typeof left === 'number' ? left : 0) / 60) }));
      } else {
        setMessage(t('corvanto.kiosk_door.no_code'));
      }
    } finally {
      setBusy(false);
    }
  };

  const act = async (name: string, run: () => Promise<string | null>) => {
    if (busy) return;
    setBusy(true);
    setMessage(null);
    try {
      setMessage(await run());
    } catch (e) {
      logger.error(`kiosk maintenance: ${name} failed: ${String(e)}`);
      setMessage(t('corvanto.kiosk_door.failed'));
    } finally {
      setBusy(false);
    }
  };
  const power = (action: KioskPower, recorded: MaintenanceAction) =>
    act(action, async () => {
      await record(recorded);
      const answer = await commands.kioskPower({ action });
      return answer.status === 'ok' ? null : t('corvanto.kiosk_door.failed_with', { detail: detailOf(answer.error) });
    });

  if (stage === 'pad') {
    return (
      <div className="kiosk-door" role="dialog" aria-modal="true" aria-label={t('corvanto.kiosk_door.staff_only')}>
        <h2>{t('corvanto.kiosk_door.staff_only')}</h2>
        <p className="kiosk-door__dots" aria-live="polite">{'•'.repeat(digits.length)}</p>
        <div className="kiosk-door__pad">
          {['1', '2', '3', '4', '5', '6', '7', '8', '9', '0'].map((d) => (
            <button key={d} type="button" className="kiosk-button" disabled={busy || digits.length >= 8} onClick={() => setDigits(digits + d)}>{d}</button>
          ))}
        </div>
        <p className="kiosk-door__message" role="status">{busy ? t('corvanto.kiosk_door.checking') : message}</p>
        <div className="kiosk-row">
          <button type="button" className="kiosk-button" onClick={() => void close(false)}>{t('common.cancel')}</button>
          <button type="button" className="kiosk-button kiosk-button--primary" disabled={!digits || busy} onClick={() => void tryCode()}>{t('corvanto.kiosk_door.enter')}</button>
        </div>
      </div>
    );
  }
  if (stage === 'left') {
    return (
      <div className="kiosk-door" role="dialog" aria-modal="true">
        <h2>{t('corvanto.kiosk_door.in_maintenance')}</h2>
        <p>{t('corvanto.kiosk_door.left_hint')}</p>
        <button type="button" className="kiosk-button kiosk-button--primary" onClick={() => void close(true)}>{t('corvanto.kiosk_door.back_to_ordering')}</button>
      </div>
    );
  }
  const none = '—';
  return (
    <div className="kiosk-door kiosk-door--menu" role="dialog" aria-modal="true" aria-label={t('corvanto.kiosk_door.menu_title')}>
      <h2>{t('corvanto.kiosk_door.menu_title')}</h2>
      <p>{facts?.name ?? profile.deviceName ?? none}</p>
      <button type="button" className="kiosk-button kiosk-button--primary" disabled={busy} onClick={() => void close(true)}>{t('corvanto.kiosk_door.back_to_ordering')}</button>
      <button
        type="button"
        className="kiosk-button"
        disabled={busy}
        onClick={() =>
          void act('test the printer', async () => {
            if (!(await printTest())) return t('corvanto.kiosk_door.no_printer');
            await record('tested_printer');
            return t('corvanto.kiosk_door.test_sent');
          })
        }
      >
        {t('corvanto.kiosk_door.test_printer')}
      </button>
      {update === null ? (
        <button
          type="button"
          className="kiosk-button"
          disabled={busy}
          onClick={() =>
            void act('update_check', async () => {
              const answer = await commands.updateCheck({ endpoint: null });
              if (answer.status === 'error') return t('corvanto.kiosk_door.update_unreachable');
              if (answer.data.available === null) return t('corvanto.update.current');
              setUpdate(answer.data.available);
              return null;
            })
          }
        >
          {t('corvanto.update.check')}
        </button>
      ) : (
        <ConfirmButton
          className="kiosk-button"
          disabled={busy}
          onConfirm={() =>
            void act('update_install', async () => {
              await record('installed_update');
              const answer = await commands.updateInstall();
              return answer.status === 'ok' ? null : t('corvanto.kiosk_door.failed');
            })
          }
        >
          {t('corvanto.kiosk_door.update_install', { version: isolateLtr(update) })}
        </ConfirmButton>
      )}
      <section>
        <h3>{t('corvanto.kiosk_door.connection')}</h3>
        <p>{t(live ? 'corvanto.kiosk_door.connected' : 'corvanto.kiosk_door.not_connected')}</p>
        <dl className="kiosk-door__facts">
          <dt>{t('corvanto.kiosk_door.master_address')}</dt><dd>{profile.masterUrl ?? none}</dd>
          <dt>{t('corvanto.kiosk_door.master_fingerprint')}</dt><dd>{shortFingerprint(profile.masterCertSha256) ?? none}</dd>
          <dt>{t('corvanto.kiosk_door.kiosk_address')}</dt><dd>{facts?.localAddress ?? none}</dd>
          <dt>{t('corvanto.kiosk_door.app_version')}</dt><dd>{facts?.appVersion ?? none}</dd>
          <dt>{t('corvanto.kiosk_door.operating_system')}</dt><dd>{facts?.platform ?? none}</dd>
        </dl>
      </section>
      <button
        type="button"
        className="kiosk-button"
        disabled={busy}
        onClick={() =>
          void act('leave kiosk mode', async () => {
            const answer = await commands.kioskLeave();
            if (answer.status === 'error') return t('corvanto.kiosk_door.failed_with', { detail: detailOf(answer.error) });
            await record('left_kiosk_mode');
            onStage('left');
            return null;
          })
        }
      >
        {t('corvanto.kiosk_door.leave')}
      </button>
      <p className="kiosk-note">{t('corvanto.kiosk_door.leave_hint')}</p>
      <div className="kiosk-row">
        <ConfirmButton className="kiosk-button" disabled={busy} onConfirm={() => void power('restart_app', 'restarted_app')}>{t('corvanto.kiosk_door.restart_app')}</ConfirmButton>
        <ConfirmButton className="kiosk-button" disabled={busy} onConfirm={() => void power('restart_device', 'restarted_device')}>{t('corvanto.kiosk_door.restart_device')}</ConfirmButton>
        <ConfirmButton className="kiosk-button" disabled={busy} onConfirm={() => void power('shut_down', 'shut_down')}>{t('corvanto.kiosk_door.shut_down')}</ConfirmButton>
        <ConfirmButton
          className="kiosk-button"
          disabled={busy}
          onConfirm={() =>
            void act('pair again', async () => {
              await record('re_paired');
              const answer = await commands.resetDevice();
              return answer.status === 'ok' ? null : t('corvanto.kiosk_door.failed_with', { detail: detailOf(answer.error) });
            })
          }
        >
          {t('corvanto.kiosk_door.pair_again')}
        </ConfirmButton>
      </div>
      <p className="kiosk-note">{t('corvanto.kiosk_door.pair_hint')}</p>
      <p className="kiosk-door__message" role="status">{message}</p>
    </div>
  );
}
