// The built-in skin's stylesheet in its scoped form: every selector confined to the kiosk screen
// wearing this skin, as a skin's own stylesheet comes out of the checker.
const S = '[data-kiosk="screen"][data-skin="corvanto"]';
const shadow = (spec: string, pct: number) => `${spec} color-mix(in srgb, var(--color-fg) ${pct}%, transparent)`;

export const BUILT_IN_CSS = [
  `${S} [data-kiosk="header"] {\n  border-bottom: 1px solid var(--color-border);\n}`,
  `${S} [data-kiosk="category-nav"] {\n  background: var(--color-surface);\n}`,
  `${S} [data-kiosk="category-link"][aria-pressed="true"] {\n  font-weight: 800;\n}`,
  `${S} [data-kiosk="category-tile"],\n${S} [data-kiosk="item-tile"] {\n  border: 1px solid var(--color-border);\n  border-radius: 1.5rem;\n  background: var(--color-surface-elevated);\n  box-shadow: ${shadow('0 4px 16px', 5)};\n}`,
  `${S} [data-kiosk="category-tile"]:focus-visible,\n${S} [data-kiosk="item-tile"]:focus-visible {\n  outline: 3px solid var(--color-primary);\n  outline-offset: 4px;\n}`,
  `${S} [data-kiosk="item-photo"] {\n  aspect-ratio: 4 / 3;\n}`,
  `${S} [data-kiosk="item-name"] {\n  font-weight: 800;\n}`,
  `${S} [data-kiosk="basket"] {\n  border-top: 1px solid var(--color-border);\n  box-shadow: ${shadow('0 -8px 32px', 6)};\n}`,
  `${S} [data-kiosk="basket-review"],\n${S} [data-kiosk="sheet-add"],\n${S} [data-kiosk="confirm"] {\n  border-radius: 1.25rem;\n}`,
  `${S} [data-kiosk="order-type-choice"] {\n  border: 1px solid var(--color-border);\n  border-radius: 2rem;\n  background: var(--color-surface-elevated);\n  box-shadow: ${shadow('0 8px 24px', 6)};\n  color: var(--color-primary);\n}`,
  `${S} [data-kiosk="order-type-choice"]:active {\n  border-color: var(--color-primary);\n  background: var(--color-surface);\n}`,
  `${S} [data-kiosk="idle"] {\n  gap: 2rem;\n  padding: 3rem;\n  overflow-y: auto;\n  border-top: 1rem solid var(--color-primary);\n  background-image: radial-gradient(ellipse at 50% 20%, color-mix(in srgb, var(--color-primary) 12%, transparent), transparent 65%);\n}`,
  `${S} [data-kiosk="idle-line"] {\n  max-width: 18ch;\n  font-size: clamp(2.5rem, 5vw, 4.5rem);\n  line-height: 1.12;\n  font-weight: 800;\n  color: var(--color-fg);\n  text-wrap: balance;\n}`,
  `${S} [data-kiosk="idle"] [data-kiosk="language-picker"] {\n  padding: 1.5rem;\n  border: 1px solid var(--color-border);\n  border-radius: 2rem;\n  background: var(--color-surface-elevated);\n  box-shadow: ${shadow('0 12px 40px', 6)};\n}`,
  `${S} [data-kiosk="language"] {\n  border-radius: 1rem;\n  border: 1px solid var(--color-border);\n}`,
  `@media (orientation: landscape) {\n${S} [data-kiosk="idle"] {\n  gap: 1rem;\n  padding: 1.5rem;\n}\n${S} [data-kiosk="idle-mark"] {\n  max-height: 7rem;\n}\n${S} [data-kiosk="idle-line"] {\n  max-width: 28ch;\n  font-size: 2.75rem;\n}\n}`,
].join('\n');
