// Who a settings write acts as: the person signed in on this screen, or null for the window's own
// (the device, while nobody can sign in yet).
import { staffState } from './state';

export const settingsActor = (): string | null => staffState.get().staff?.id ?? null;
