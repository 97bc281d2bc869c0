// The label service on the main terminal: passes over the bound labels while the window is open,
// and the answers to other terminals' locate requests. Nothing to show; a fault shows the
// service band instead.
import { useEffect } from 'react';

import { startLabelService } from './program';

export function LabelService() {
  useEffect(() => startLabelService(), []);
  return null;
}
