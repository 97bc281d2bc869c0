// The loyalty programmes as the settings form edits them: every member as typed text, converted
// from the stored programme on load and back onto it on save, so that what the form does not show
// (a tier's other members, the other members of the exclusions) survives a save.
import type { LoyaltyEarnRule, LoyaltyProgram, LoyaltyReward, LoyaltyTier } from '../generated/records';
import { moneyInputText, parseMoney, sanitiseMoneyInput } from '../format/money';

export type Trigger = LoyaltyEarnRule['trigger'];
export type RuleForm = { trigger: Trigger; units: string; perMoney: string; perPieces: string; itemIds: string[] };
export type RewardForm = { id: string; name: string; cost: string; kind: LoyaltyReward['kind']; value: string; itemIds: string[]; onItem: boolean };
export type TierForm = { id: string; name: string; threshold: string; multiplier: string; discount: string; groupId: string };
export type ProgramForm = {
  id: string;
  name: string;
  unit: LoyaltyProgram['unit'];
  unitLabel: string;
  active: boolean;
  rules: RuleForm[];
  excludedIds: string[];
  rewards: RewardForm[];
  tiers: TierForm[];
  tierMeasure: NonNullable<LoyaltyProgram['tierMeasure']>;
  tierWindow: string;
  expiryMonths: string;
};

export type ProblemKind = 'name' | 'rules' | 'rule' | 'reward' | 'reward_items' | 'tier' | 'tier_window' | 'expiry';
export type Problem = { programId: string; programName: string; kind: ProblemKind };

const shortId = (prefix: string, uuid: () => string) => `${prefix}${uuid().slice(0, 8)}`;
const randomUuid = (): string => crypto.randomUUID();

// ---- number entry: each field keeps only what it can hold -----------------------------------

export const wholeText = (typed: string) => typed.replace(/\D/g, '');

/** A whole number, read only when the trimmed text is all digits. */
export function readWhole(text: string): number | null {
  const plain = text.trim();
  return /^\d+$/.test(plain) ? Number(plain) : null;
}

/** Up to `whole` digits, then up to `decimals` after one dot or comma. */
function decimalText(typed: string, whole: number, decimals: number): string {
  const [head = '', ...rest] = typed.replace(/[^\d.,]/g, '').split(/[.,]/);
  const front = head.slice(0, whole);
  if (rest.length === 0) return front;
  return `${front}.${rest.join('').slice(0, decimals)}`;
}

/** A decimal text as a whole number of its smallest part (`scale` parts in one), or null. */
function readScaled(text: string, decimals: number, scale: number): number | null {
  const plain = text.trim().replace(',', '.');
  const match = new RegExp(`^(\\d*)(?:\\.(\\d{0,${decimals}}))?$`).exec(plain);
  if (!match || (match[1] === '' && (match[2] ?? '') === '')) return null;
  return Number(match[1] || '0') * scale + Number((match[2] ?? '').padEnd(decimals, '0') || '0');
}

/** A scaled whole number shown back without trailing zeros. */
function scaledText(value: number, decimals: number, scale: number): string {
  const whole = Math.trunc(value / scale);
  const fraction = String(value % scale).padStart(decimals, '0').replace(/0+$/, '');
  return fraction ? `${whole}.${fraction}` : String(whole);
}

export const piecesText = (typed: string) => decimalText(typed, 6, 3);
export const readPieces = (text: string) => readScaled(text, 3, 1000);
export const showPieces = (milli: number) => scaledText(milli, 3, 1000);

export const multiplierText = (typed: string) => decimalText(typed, 2, 4);
export const readMultiplier = (text: string) => readScaled(text, 4, 10000);
export const showMultiplier = (bp: number) => scaledText(bp, 4, 10000);

export function percentText(typed: string): string {
  const text = decimalText(typed, 3, 2);
  const bp = readScaled(text, 2, 100);
  return bp !== null && bp > 10000 ? '100' : text;
}
export const readPercent = (text: string) => readScaled(text, 2, 100);
export const showPercent = (bp: number) => scaledText(bp, 2, 100);

export const moneyText = (typed: string, digits: number) => sanitiseMoneyInput(typed, digits);
export const readMoney = (text: string, digits: number) => (text.trim() === '' ? null : parseMoney(text, digits) ?? null);

// ---- new entries ----------------------------------------------------------------------------

export const newRule = (trigger: Trigger = 'amount'): RuleForm => ({ trigger, units: '1', perMoney: '', perPieces: trigger === 'quantity' ? '1' : '', itemIds: [] });

/** A rule's trigger changed: its money and pieces start again. */
export const withTrigger = (rule: RuleForm, trigger: Trigger): RuleForm => ({ ...rule, trigger, perMoney: '', perPieces: trigger === 'quantity' ? '1' : '' });

export const newReward = (uuid = randomUuid): RewardForm => ({ id: shortId('r-', uuid), name: '', cost: '', kind: 'amount', value: '', itemIds: [], onItem: false });
export const newTier = (uuid = randomUuid): TierForm => ({ id: shortId('t-', uuid), name: '', threshold: '', multiplier: '1', discount: '', groupId: '' });

const blankForm = (id: string, unit: ProgramForm['unit'], rule: RuleForm): ProgramForm => ({
  id, name: '', unit, unitLabel: '', active: true, rules: [rule], excludedIds: [], rewards: [], tiers: [], tierMeasure: 'earned', tierWindow: '', expiryMonths: '',
});

/** The programme a venue without any starts from. */
export const firstProgram = (uuid = randomUuid) => blankForm(shortId('p-', uuid), 'points', newRule('amount'));
/** The programme the add button adds: stamps, earned per piece. */
export const addedProgram = (uuid = randomUuid) => blankForm(shortId('p-', uuid), 'stamps', newRule('quantity'));

// ---- stored ↔ form --------------------------------------------------------------------------

export function formOf(program: LoyaltyProgram, digits: number): ProgramForm {
  return {
    id: program.id,
    name: program.name,
    unit: program.unit ?? 'points',
    unitLabel: program.unitLabel ?? '',
    active: program.active ?? true,
    rules: (program.earn ?? []).map((rule) => ({
      trigger: rule.trigger,
      units: String(rule.units),
      perMoney: rule.trigger === 'amount' && (rule.perMinor ?? 0) > 0 ? moneyInputText(rule.perMinor ?? 0, digits) : '',
      perPieces: rule.trigger === 'quantity' && (rule.perMilli ?? 0) > 0 ? showPieces(rule.perMilli ?? 0) : '',
      itemIds: [...(rule.catalogItemIds ?? [])],
    })),
    excludedIds: [...(program.exclusions?.catalogItemIds ?? [])],
    rewards: (program.rewards ?? []).map((reward) => ({
      id: reward.id,
      name: reward.name,
      cost: String(reward.cost),
      kind: reward.kind,
      value: reward.kind === 'amount' ? moneyInputText(reward.value, digits) : showPercent(reward.value),
      itemIds: [...(reward.catalogItemIds ?? [])],
      onItem: (reward.catalogItemIds ?? []).length > 0,
    })),
    tiers: (program.tiers ?? []).map((tier) => ({
      id: tier.id,
      name: tier.name,
      threshold: String(tier.threshold),
      multiplier: showMultiplier(tier.multiplierBp ?? 10000),
      discount: tier.discountBp ? showPercent(tier.discountBp) : '',
      groupId: tier.groupId ?? '',
    })),
    tierMeasure: program.tierMeasure ?? 'earned',
    tierWindow: program.tierWindowMonths ? String(program.tierWindowMonths) : '',
    expiryMonths: program.expiryMonths === undefined || program.expiryMonths === null ? '' : String(program.expiryMonths),
  };
}

function rewardOf(form: RewardForm, digits: number): LoyaltyReward {
  const value = form.kind === 'amount' ? readMoney(form.value, digits) : readPercent(form.value);
  const reward: LoyaltyReward = { id: form.id, name: form.name.trim(), cost: readWhole(form.cost) ?? 0, kind: form.kind, value: value ?? 0 };
  if (form.onItem) reward.catalogItemIds = [...form.itemIds];
  return reward;
}

function tierOf(form: TierForm, stored: LoyaltyTier | undefined): LoyaltyTier {
  // A stored tier's members the form does not show are kept; only the form's own are replaced.
  const kept: Partial<LoyaltyTier> = { ...stored };
  delete kept.discountBp;
  delete kept.groupId;
  const tier: LoyaltyTier = { ...kept, id: form.id, name: form.name.trim(), threshold: readWhole(form.threshold) ?? 0, multiplierBp: readMultiplier(form.multiplier) ?? 0 };
  const discount = readPercent(form.discount) ?? 0;
  if (discount > 0) tier.discountBp = discount;
  if (form.groupId !== '') tier.groupId = form.groupId;
  return tier;
}

/** The form written onto its stored programme (a blank one for a new programme). */
export function programOf(form: ProgramForm, stored: LoyaltyProgram | undefined, digits: number): LoyaltyProgram {
  const base: LoyaltyProgram = stored ? { ...stored } : { id: form.id, name: '', unit: form.unit };
  const storedTiers = new Map((stored?.tiers ?? []).map((tier) => [tier.id, tier]));
  return {
    ...base,
    id: form.id,
    name: form.name.trim(),
    unit: form.unit,
    unitLabel: form.unitLabel.trim() || null,
    active: form.active,
    earn: form.rules.map((rule): LoyaltyEarnRule => ({
      trigger: rule.trigger,
      perMinor: rule.trigger === 'amount' ? readMoney(rule.perMoney, digits) ?? 0 : 0,
      perMilli: rule.trigger === 'quantity' ? readPieces(rule.perPieces) ?? 0 : 0,
      units: readWhole(rule.units) ?? 0,
      catalogItemIds: [...rule.itemIds],
    })),
    exclusions: { ...(stored?.exclusions ?? {}), catalogItemIds: [...form.excludedIds] },
    rewards: form.rewards.map((reward) => rewardOf(reward, digits)),
    tiers: form.tiers.map((tier) => tierOf(tier, storedTiers.get(tier.id))),
    tierMeasure: form.tierMeasure,
    tierWindowMonths: readWhole(form.tierWindow) ?? 0,
    expiryMonths: form.expiryMonths.trim() === '' ? null : readWhole(form.expiryMonths) ?? 0,
  };
}

/** Saving: each form programme replaces its stored one of the same id or is appended; none is ever removed. */
export function savedList(stored: readonly LoyaltyProgram[], forms: readonly ProgramForm[], digits: number): LoyaltyProgram[] {
  const list = [...stored];
  for (const form of forms) {
    const at = list.findIndex((p) => p.id === form.id);
    const program = programOf(form, at >= 0 ? list[at] : undefined, digits);
    if (at >= 0) list[at] = program;
    else list.push(program);
  }
  return list;
}

/** The text the tab writes under "loyalty.programs". */
export const programsDocText = (programs: readonly LoyaltyProgram[]) => JSON.stringify({ programs });

// ---- problems -------------------------------------------------------------------------------

function ruleProblem(rule: RuleForm, digits: number): boolean {
  const units = readWhole(rule.units);
  if (units === null || units < 1) return true;
  if (rule.trigger === 'amount') return !((readMoney(rule.perMoney, digits) ?? 0) > 0);
  if (rule.trigger === 'quantity') return !((readPieces(rule.perPieces) ?? 0) > 0);
  return false;
}

function rewardProblem(reward: RewardForm, digits: number): boolean {
  const stored = rewardOf(reward, digits);
  const cost = readWhole(reward.cost);
  return stored.name === '' || cost === null || cost < 1 || !(stored.value > 0) || (stored.kind === 'percent' && stored.value > 10000);
}

function tierProblem(tier: TierForm, all: readonly TierForm[]): boolean {
  const threshold = readWhole(tier.threshold);
  const multiplier = readMultiplier(tier.multiplier);
  const discount = readPercent(tier.discount) ?? 0;
  return (
    tier.name.trim() === '' || threshold === null || threshold < 1 || multiplier === null || multiplier < 10000 || multiplier > 100000 || discount >= 10000 ||
    all.some((other) => other !== tier && other.threshold.trim() === tier.threshold.trim())
  );
}

const outside = (text: string, low: number, high: number) => {
  if (text.trim() === '') return false;
  const value = readWhole(text);
  return value === null || value < low || value > high;
};

/** What holds a programme back from saving, each kind once. */
export function problemsOf(form: ProgramForm, digits: number): ProblemKind[] {
  const found = new Set<ProblemKind>();
  if (form.name.trim() === '') found.add('name');
  if (form.active && form.rules.length === 0) found.add('rules');
  if (form.rules.some((rule) => ruleProblem(rule, digits))) found.add('rule');
  if (form.rewards.some((reward) => rewardProblem(reward, digits))) found.add('reward');
  if (form.rewards.some((reward) => reward.onItem && reward.itemIds.length === 0)) found.add('reward_items');
  if (form.tiers.some((tier) => tierProblem(tier, form.tiers))) found.add('tier');
  if (outside(form.tierWindow, 1, 60)) found.add('tier_window');
  if (outside(form.expiryMonths, 1, 120)) found.add('expiry');
  const order: ProblemKind[] = ['name', 'rules', 'rule', 'reward', 'reward_items', 'tier', 'tier_window', 'expiry'];
  return order.filter((kind) => found.has(kind));
}

/** Every programme's problems, named by the programme. */
export function allProblems(forms: readonly ProgramForm[], digits: number): Problem[] {
  return forms.flatMap((form) => problemsOf(form, digits).map((kind) => ({ programId: form.id, programName: form.name.trim(), kind })));
}

/** The loaded state the tab edits: the stored list and its forms (one blank programme when none). */
export function loadedForms(stored: readonly LoyaltyProgram[], digits: number, uuid = randomUuid): ProgramForm[] {
  return stored.length === 0 ? [firstProgram(uuid)] : stored.map((p) => formOf(p, digits));
}

export const sameForms = (a: readonly ProgramForm[], b: readonly ProgramForm[]) => JSON.stringify(a) === JSON.stringify(b);
