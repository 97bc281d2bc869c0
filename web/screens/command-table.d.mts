export type CommandArgs = Record<string, { key: string; optional: boolean }[]>;
export function readCommandTable(text?: string): CommandArgs;
export function refusal(table: CommandArgs, cmd: string, payload: Record<string, unknown>): string | null;
export function notBuilt(cmd: string): string;
