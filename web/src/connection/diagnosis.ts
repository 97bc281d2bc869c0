// What the connection dialog makes of a LAN diagnosis: the callout that says why, and the lines
// of its master and device sections.
import type { DeviceAddress, LanDiagnosis } from '../generated/records';

export type Callout = { role: 'danger' | 'warn' | 'ok'; key: string };
const K = 'corvanto.connection.diagnosis.';

// The master's LAN port when an address names none.
const MASTER_PORT = 7355;

/** The address a typed master address is sent as: the default port added when none is given. */
export function withDefaultPort(typed: string): string {
  const text = typed.trim();
  return text.includes(':') ? text : `${text}:${MASTER_PORT}`;
}

/** The probe's callout, or null when no probe was made. */
export function probeCallout(d: Pick<LanDiagnosis, 'probe' | 'status'>): Callout | null {
  const probe = d.probe;
  if (!probe) return null;
  switch (probe.answer) {
    case 'no_network':
      return { role: 'danger', key: `${K}probe_no_network` };
    case 'unreachable':
      return { role: 'danger', key: `${K}probe_unreachable` };
    case 'refused':
      return { role: 'danger', key: `${K}probe_refused` };
    case 'answers':
      if (probe.identity === 'other_device') return { role: 'danger', key: `${K}probe_other_device` };
      if (probe.identity === 'not_a_master') return { role: 'danger', key: `${K}probe_not_a_master` };
      return d.status === 'live' ? { role: 'ok', key: `${K}probe_ok` } : { role: 'warn', key: `${K}probe_answers_not_live` };
  }
}

/** The address this device is shown by: the one its route to the master leaves from, else the first. */
export function shownAddress(d: Pick<LanDiagnosis, 'addresses' | 'routeAddress'>): DeviceAddress | null {
  return d.addresses.find((a) => a.address === d.routeAddress) ?? d.addresses[0] ?? null;
}

/** Whether the mobile-data warning applies: on mobile data, not live, and the master did not answer. */
export function mobileDataWarning(d: Pick<LanDiagnosis, 'addresses' | 'routeAddress' | 'status' | 'probe'>): boolean {
  return shownAddress(d)?.kind === 'mobile' && d.status !== 'live' && d.probe?.answer !== 'answers';
}

/** The diagnosis after a new master address was saved: the master's host and port replaced, the probe dropped. */
export function withNewMaster(d: LanDiagnosis, masterUrl: string): LanDiagnosis {
  if (!d.master) return d;
  let parsed: URL;
  try {
    parsed = new URL(masterUrl.includes('://') ? masterUrl : `https://${masterUrl}`);
  } catch {
    return d;
  }
  const host = parsed.hostname.replace(/^\[|\]$/g, '');
  const port = parsed.port === '' ? MASTER_PORT : Number(parsed.port);
  if (d.master.host === host && d.master.port === port) return d;
  return { ...d, master: { ...d.master, host, port }, probe: null };
}

/** The card's address: the master URL without its scheme. */
export const cardAddress = (masterUrl: string | null | undefined) => (masterUrl ?? '').replace(/^https?:\/\//, '');
