// Where the shell's own dialogs are drawn: a layer after the page, inside the signed-in tree (so
// the lock's inert covers it) but outside the rail's sticky foot, whose stacking context would
// otherwise put the page above them.
import { createContext, useContext, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export const ShellLayer = createContext<HTMLElement | null>(null);
export const useShellLayer = () => useContext(ShellLayer);

/** Its children drawn in the shell's layer, or in place outside a shell. */
export function Layered({ children }: { children: ReactNode }) {
  const layer = useShellLayer();
  return layer && children ? createPortal(children, layer) : <>{children}</>;
}
