// A popover under its trigger, kept inside the window; closed by Escape or a press outside. It
// leaves the focus where it is: the content takes it.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';

export function Popover({ anchor, open, onClose, children, label }: {
  anchor: RefObject<HTMLElement>;
  open: boolean;
  onClose: () => void;
  children: ReactNode;
  label: string;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ top: number; left: number; maxHeight: number } | null>(null);
  useLayoutEffect(() => {
    if (!open || !anchor.current) return;
    const box = anchor.current.getBoundingClientRect();
    const width = panel.current?.offsetWidth ?? 0;
    const left = Math.max(8, Math.min(box.left, window.innerWidth - 8 - width));
    const top = box.bottom + 4;
    setPlace({ top, left, maxHeight: Math.max(0, window.innerHeight - top - 8) });
  }, [open, anchor]);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    const onDown = (event: PointerEvent) => {
      const target = event.target instanceof Node ? event.target : null;
      if (target && !panel.current?.contains(target) && !anchor.current?.contains(target)) onClose();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerdown', onDown);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('pointerdown', onDown);
    };
  }, [open, onClose, anchor]);
  if (!open) return null;
  return createPortal(
    <div
      ref={panel}
      role="dialog"
      aria-label={label}
      className="popover"
      style={{ top: place?.top ?? 0, left: place?.left ?? 0, maxHeight: place?.maxHeight, maxWidth: 'calc(100vw - 1rem)' }}
    >
      {children}
    </div>,
    document.body,
  );
}
