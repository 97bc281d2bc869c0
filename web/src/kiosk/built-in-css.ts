// The built-in skin's stylesheet as a designer would write it: named parts only. It goes through
// the same checker as any skin's stylesheet when the kiosk module loads.
const shadow = (spec: string, pct: number) => `${spec} color-mix(in srgb, var(--color-fg) ${pct}%, transparent)`;

export const BUILT_IN_STYLESHEET = `
[data-kiosk=header] {
  border-bottom: 1px solid var(--color-border);
}
[data-kiosk=category-nav] {
  background: var(--color-surface);
}
[data-kiosk=category-link][aria-pressed=true] {
  font-weight: 800;
}
[data-kiosk=category-tile],
[data-kiosk=item-tile] {
  border: 1px solid var(--color-border);
  border-radius: 1.5rem;
  background: var(--color-surface-elevated);
  box-shadow: ${shadow('0 4px 16px', 5)};
}
[data-kiosk=category-tile]:focus-visible,
[data-kiosk=item-tile]:focus-visible {
  outline: 3px solid var(--color-primary);
  outline-offset: 4px;
}
[data-kiosk=item-photo] {
  aspect-ratio: 4 / 3;
}
[data-kiosk=item-name] {
  font-weight: 800;
}
[data-kiosk=basket] {
  border-top: 1px solid var(--color-border);
  box-shadow: ${shadow('0 -8px 32px', 6)};
}
[data-kiosk=basket-review],
[data-kiosk=sheet-add],
[data-kiosk=confirm] {
  border-radius: 1.25rem;
}
[data-kiosk=order-type-choice] {
  border: 1px solid var(--color-border);
  border-radius: 2rem;
  background: var(--color-surface-elevated);
  box-shadow: ${shadow('0 8px 24px', 6)};
  color: var(--color-primary);
}
[data-kiosk=order-type-choice]:active {
  border-color: var(--color-primary);
  background: var(--color-surface);
}
[data-kiosk=idle] {
  gap: 2rem;
  padding: 3rem;
  overflow-y: auto;
  border-top: 1rem solid var(--color-primary);
  background-image: radial-gradient(ellipse at 50% 20%, color-mix(in srgb, var(--color-primary) 12%, transparent), transparent 65%);
}
[data-kiosk=idle-line] {
  max-width: 18ch;
  font-size: clamp(2.5rem, 5vw, 4.5rem);
  line-height: 1.12;
  font-weight: 800;
  color: var(--color-fg);
  text-wrap: balance;
}
[data-kiosk=idle] [data-kiosk=language-picker] {
  padding: 1.5rem;
  border: 1px solid var(--color-border);
  border-radius: 2rem;
  background: var(--color-surface-elevated);
  box-shadow: ${shadow('0 12px 40px', 6)};
}
[data-kiosk=language] {
  border-radius: 1rem;
  border: 1px solid var(--color-border);
}
@media (orientation: landscape) {
  [data-kiosk=idle] {
    gap: 1rem;
    padding: 1.5rem;
  }
  [data-kiosk=idle-mark] {
    max-height: 7rem;
  }
  [data-kiosk=idle-line] {
    max-width: 28ch;
    font-size: 2.75rem;
  }
}
`;
