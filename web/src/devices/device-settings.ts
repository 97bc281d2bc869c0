// The settings dialog edits a working copy of a device's stored policy and payment setting; what
// is sent leaves out every value equal to its default, so an untouched device stays "unset" and a
// later change of a default reaches it.
import type { DevicePayments, DevicePolicy, DeviceView } from '../generated/records';

export const JOB_ORDER = ['orders', 'price', 'count', 'receive', 'labels', 'intake'] as const;
export type Job = (typeof JOB_ORDER)[number];
export const DEFAULT_JOBS: readonly Job[] = ['orders', 'price', 'count', 'receive', 'labels'];
export const STOCK_JOBS: readonly Job[] = ['count', 'receive'];
export type Leave = 'confirm' | 'manager' | 'master';
export type PayChoice = 'every' | 'only' | 'none';

export type WorkingCopy = {
  leave: Leave;
  jobs: Job[];
  personal: boolean;
  biometrics: boolean;
  pay: PayChoice;
  ticked: string[];
};

type Stored = Pick<DeviceView, 'role' | 'formFactor' | 'policy' | 'payments'>;

const isJob = (job: string): job is Job => JOB_ORDER.some((known) => known === job);
export const inJobOrder = (jobs: readonly string[]): Job[] => JOB_ORDER.filter((job) => jobs.includes(job));
const personalDefault = (d: Stored) => d.formFactor === 'phone';

export function workingCopy(d: Stored): WorkingCopy {
  const stored = d.policy.jobs?.filter(isJob) ?? [];
  return {
    leave: d.policy.leave ?? 'confirm',
    jobs: stored.length > 0 ? inJobOrder(stored) : [...DEFAULT_JOBS],
    personal: d.policy.personal ?? personalDefault(d),
    biometrics: d.policy.biometrics !== false,
    pay: d.payments === null ? 'every' : d.payments.options.length === 0 ? 'none' : 'only',
    ticked: d.payments?.options ?? [],
  };
}

/** The policy to send: only what differs from the defaults. */
export function policyOf(copy: WorkingCopy, d: Stored): DevicePolicy {
  const policy: DevicePolicy = {};
  if (copy.leave !== 'confirm') policy.leave = copy.leave;
  if (d.role !== 'terminal') return policy;
  const jobs = inJobOrder(copy.jobs);
  if (jobs.join(',') !== DEFAULT_JOBS.join(',')) policy.jobs = jobs;
  if (copy.personal !== personalDefault(d)) policy.personal = copy.personal;
  if (copy.personal && !copy.biometrics) policy.biometrics = false;
  return policy;
}

const canonical = (policy: DevicePolicy) =>
  JSON.stringify(
    Object.entries(policy)
      .filter(([, value]) => value !== undefined && value !== null)
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)),
  );

export const policyChanged = (next: DevicePolicy, stored: DevicePolicy) => canonical(next) !== canonical(stored);

/** The payment setting to send: null for every option, else the ticked enabled ids in the venue's order. */
export function paymentsOf(copy: WorkingCopy, methods: readonly { id: string; enabled: boolean }[]): DevicePayments | null {
  if (copy.pay === 'every') return null;
  if (copy.pay === 'none') return { options: [] };
  return { options: methods.filter((m) => m.enabled && copy.ticked.includes(m.id)).map((m) => m.id) };
}

export function paymentsChanged(next: DevicePayments | null, stored: DevicePayments | null, role: string): boolean {
  if (role !== 'terminal') return false;
  if (next === null || stored === null) return next !== stored;
  return next.options.join('\u0000') !== stored.options.join('\u0000');
}

/** Save is refused while a terminal is for nothing at all. */
export const saveBlocked = (copy: WorkingCopy, role: string) => role === 'terminal' && copy.jobs.length === 0;

/** Whether cash taken here would be fiscalised elsewhere: a fiscal device is set and cash is allowed. */
export function cashFiscalisedElsewhere(copy: WorkingCopy, methods: readonly { id: string; kind: string; enabled: boolean }[], fiscalOn: boolean) {
  if (!fiscalOn) return false;
  const cash = methods.filter((m) => m.enabled && m.kind === 'cash');
  if (copy.pay === 'every') return cash.length > 0;
  if (copy.pay === 'none') return false;
  return cash.some((m) => copy.ticked.includes(m.id));
}
