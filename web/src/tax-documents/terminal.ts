// This terminal's side of the revenue-service documents: whether they are on, the stored account
// (its name, number and taxpayer in the page's store; its password only in the back end), the
// adapter made from them, the seller context, and the master's drain of the outbox (at once,
// every minute, when the window is live again and after every queueing or act).
import { freshPlaceholder } from '../mail/deliver';
import { emit } from '../events';
import { commands } from '../generated/bindings';
import { errorText } from '../logger';
import { oneAtATime, startTimedDrain, type DrainClock } from '../platform/drain';
import { readSettings } from '../platform/client';
import { isObject } from '../platform/guards';
import { invoke } from '../ipc';
import { store } from '../store';
import { ADAPTERS, type Account, type Adapter } from './adapter';
import { commandOutbox, relayHttp } from './bridge';
import { documentsOn, waybillDefaults, type WaybillDefaults } from './drafts';
import { checkExemption } from './exemption';
import { drain, type ExemptionCheck, type SellerContext } from './sender';
import { verify, type OrgLookup, type VerificationResult, type VerifyInput } from './verifier';
import type { Http } from './service';

export const ACCOUNT_KEY = 'b2b_account';
export const CREDENTIAL_KEY = 'b2b_credential';
export const TEST_RESULT_KEY = 'b2b_test_result';
export const LEDGER_EVENT = 'corvanto://b2b-ledger';
export const DRAIN_EVERY_MS = 60_000;

/** The account as the page keeps it; the password is told apart by `secretStored` alone. */
export function readAccount(value: unknown): Account | null {
  if (!isObject(value)) return null;
  const { su, unId, tin } = value;
  if (typeof su !== 'string' || typeof unId !== 'string' || typeof tin !== 'string') return null;
  return { su, unId, tin };
}

export const isComplete = (account: Account | null, secretStored: boolean): account is Account =>
  account !== null && account.su.trim() !== '' && account.unId !== '' && account.tin !== '' && secretStored;

export type DocumentSettings = {
  on: boolean;
  inRail: boolean;
  country: string | null;
  currency: string | null;
  companyId: string | null;
  trading: { line1?: string | null; line2?: string | null; city?: string | null } | null;
  defaults: WaybillDefaults;
  headlineVatBp: number;
  inventoryOn: boolean;
};

const upper = (text: string | null | undefined): string | null => (text ? text.trim().toUpperCase() : null);

export async function readDocumentSettings(): Promise<DocumentSettings> {
  const s = await readSettings(['b2b.enabled', 'b2b.inRail', 'b2b.waybillDefaults', 'venue.country', 'venue.currency', 'venue.legalEntity', 'venue.addresses', 'venue.vatRateBp', 'inventory.enabled']);
  const country = upper(s['venue.country']);
  const currency = upper(s['venue.currency']);
  const companyId = (s['venue.legalEntity']?.companyId ?? '').trim();
  return {
    on: documentsOn({ enabled: s['b2b.enabled'] === true ? 'true' : null, country, currency }),
    inRail: s['b2b.inRail'] === true,
    country,
    currency,
    companyId: companyId === '' ? null : companyId,
    trading: s['venue.addresses']?.trading ?? null,
    defaults: waybillDefaults(s['b2b.waybillDefaults']),
    headlineVatBp: typeof s['venue.vatRateBp'] === 'number' ? s['venue.vatRateBp'] : 0,
    inventoryOn: s['inventory.enabled'] === true,
  };
}

export async function secretStored(): Promise<boolean> {
  const answer = await commands.secretIsSet({ key: CREDENTIAL_KEY });
  if (answer.status === 'error') throw new Error(errorText(answer.error));
  return answer.data;
}

export type TerminalAccount = { account: Account | null; secretStored: boolean; complete: boolean };

export async function readTerminalAccount(): Promise<TerminalAccount> {
  const [kept, stored] = await Promise.all([store.getItem(ACCOUNT_KEY), secretStored()]);
  const account = readAccount(kept);
  return { account, secretStored: stored, complete: isComplete(account, stored) };
}

/** The taxpayer this terminal issues as: the account's, else the company number. Never simulated in this build. */
export const sellerContext = (account: Account | null, companyId: string | null): SellerContext => ({
  sellerTin: account && account.tin !== '' ? account.tin : companyId,
  simulated: false,
});


/** The adapter of the venue's country over the relay, or null without one or without a complete account. */
export function adapterFor(settings: Pick<DocumentSettings, 'on' | 'country'>, held: TerminalAccount, http: Http = relayHttp): Adapter | null {
  const make = settings.country ? ADAPTERS[settings.country] : undefined;
  if (!settings.on || !make || !held.complete || !held.account) return null;
  return make(http, held.account, freshPlaceholder);
}

/** The program's version, as the shell names it, for the registry's User-Agent. */
async function appVersion(): Promise<string> {
  const version = await invoke<string>('plugin:app|version', {}).catch(() => '');
  return typeof version === 'string' ? version : '';
}

export const announceLedger = (): Promise<void> => emit(LEDGER_EVENT).catch(() => undefined);

const orgLookupOf = (adapter: Adapter): OrgLookup => (tin) =>
  adapter.lookupTin(tin).then((o) => ({ ok: true as const, isDiplomat: o.isDiplomat, name: o.name }), (e: unknown) => ({ ok: false as const, message: errorText(e) }));

/**
 * A VAT exemption checked from the till, over the relay: the public registry needs no account; the
 * organisation look-up is offered only where this terminal holds a complete one.
 */
export async function checkExemptionHere(input: VerifyInput, http: Http = relayHttp): Promise<VerificationResult> {
  const [settings, held] = await Promise.all([
    readDocumentSettings(),
    readTerminalAccount().catch((): TerminalAccount => ({ account: null, secretStored: false, complete: false })),
  ]);
  const adapter = adapterFor(settings, held, http);
  return verify(input, http, `Corvanto/${await appVersion()}`, adapter ? orgLookupOf(adapter) : null);
}

async function drainOnce(http: Http): Promise<void> {
  const settings = await readDocumentSettings();
  if (!settings.on) return;
  const held = await readTerminalAccount();
  const adapter = adapterFor(settings, held, http);
  if (!adapter) return;
  const country = settings.country ?? '';
  const lookup = orgLookupOf(adapter);
  const exemption: ExemptionCheck = async (doc) => {
    const order = doc.orderId ? await commands.getOrder({ orderId: doc.orderId }) : null;
    if (!order || order.status !== 'ok' || !order.data) return null;
    return checkExemption(order.data, doc.buyerTin, country, http, `Corvanto/${await appVersion()}`, lookup);
  };
  if (await drain(adapter, commandOutbox, sellerContext(held.account, settings.companyId), exemption)) await announceLedger();
}

/** Drains the outbox once; a drain already under way is the one answered. A failure is logged and ends it. */
export const drainDocuments: () => Promise<void> = oneAtATime('b2b drain', () => drainOnce(relayHttp));

/** Starts the master's drain; the stop function ends its timer and listener. */
export function startDocumentDrain({ run = () => void drainDocuments(), clock }: { run?: () => void; clock?: DrainClock } = {}): () => void {
  return startTimedDrain(run, DRAIN_EVERY_MS, clock);
}
