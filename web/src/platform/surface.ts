// What a window becomes: the pure rules of readiness and of the one surface the root renders.
import { member } from './guards';
import type { WindowParams } from './window-params';

export type Role = 'master' | 'terminal' | 'kds' | 'display' | 'kiosk';
export type Stage = { stage: 'config' | 'menus' | 'staff' | 'images'; done?: number; total?: number } | null;

export type BootFacts = {
  params: WindowParams;
  profileLoaded: boolean;
  role: Role | null;
  referenceDone: boolean;
  synced: boolean;
  signInRestored: boolean;
  /** The first money and date refresh has settled: no amount is drawn in the wrong currency. */
  formatsSettled: boolean;
  stage: Stage;
};

export type Label = { key: string; values?: Record<string, number> } | null;

const isPopout = (p: WindowParams) => p.kds || p.display !== null || p.kioskPreview;
const mainWindow = (f: BootFacts) => !isPopout(f.params);

/** Whether this window restores a sign-in: the main window of a master or terminal, once it may. */
export function mayRestoreSignIn(f: BootFacts): boolean {
  if (!f.profileLoaded || f.role === null || !mainWindow(f)) return false;
  if (f.role === 'kds' || f.role === 'display' || f.role === 'kiosk') return false;
  return f.role === 'master' ? f.referenceDone : f.synced;
}

function stageLabel(stage: Stage): Label {
  switch (stage?.stage) {
    case 'config':
      return { key: 'corvanto.boot.stage_config' };
    case 'menus':
      return { key: 'corvanto.boot.stage_menus' };
    case 'staff':
      return { key: 'corvanto.boot.stage_staff' };
    case 'images':
      return (stage.total ?? 0) > 0
        ? { key: 'corvanto.boot.stage_images_counted', values: { done: stage.done ?? 0, total: stage.total ?? 0 } }
        : { key: 'corvanto.boot.stage_images' };
    default:
      return { key: 'corvanto.boot.loading_venue' };
  }
}

export function readiness(f: BootFacts): { ready: boolean; label: Label } {
  if (!f.profileLoaded || (f.role === 'master' && mainWindow(f) && !f.referenceDone)) {
    return { ready: false, label: stageLabel(f.stage) };
  }
  if (f.role !== null && f.role !== 'master' && !f.synced) return { ready: false, label: { key: 'corvanto.boot.syncing_venue' } };
  if (!f.formatsSettled) return { ready: false, label: { key: 'corvanto.boot.loading_venue' } };
  if (f.role !== null && mainWindow(f) && f.role !== 'kds' && f.role !== 'display' && f.role !== 'kiosk' && !f.signInRestored) {
    return { ready: false, label: { key: 'corvanto.boot.loading_venue' } };
  }
  return { ready: true, label: null };
}

export type Surface =
  | 'crash' | 'wizard-continuing' | 'loading' | 'import' | 'wizard-setup' | 'kds-popout' | 'display-popout'
  | 'kiosk-preview' | 'own-display' | 'kiosk' | 'wizard' | 'kds' | 'main' | 'join';

export type SurfaceFacts = {
  params: WindowParams;
  bootError: boolean;
  createdHere: boolean;
  ready: boolean;
  role: Role | null;
  platformKnown: boolean;
  importing: boolean;
  joining: boolean;
  wizardOpen: boolean;
};

export function chooseSurface(f: SurfaceFacts): Surface {
  if (f.bootError) return 'crash';
  if (f.createdHere && f.role === 'master') return 'wizard-continuing';
  if (!f.ready || (f.role === null && !f.platformKnown)) return 'loading';
  if (f.role === null) {
    if (f.importing) return 'import';
    return f.joining ? 'join' : 'wizard-setup';
  }
  if (f.params.kds) return 'kds-popout';
  if (f.params.display) return 'display-popout';
  if (f.params.kioskPreview) return 'kiosk-preview';
  if (f.role === 'display') return 'own-display';
  if (f.role === 'kiosk') return 'kiosk';
  if (f.wizardOpen && f.role === 'master') return 'wizard';
  if (f.role === 'kds') return 'kds';
  return 'main';
}

/** First-run availability for a loaded profile. */
export function firstRunAvailability(role: Role | null, orders: number, dismissal: unknown): 'run' | 'reachable' | 'closed' {
  const reason = member(dismissal, 'reason');
  if (role !== 'master' || orders > 0 || reason === 'answered') return 'closed';
  return reason === 'declined' ? 'reachable' : 'run';
}
