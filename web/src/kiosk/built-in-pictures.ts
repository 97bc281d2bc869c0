// The built-in look's two screensaver pictures, drawn in its light palette and carried inline so
// that a kiosk shows them before any file has reached it.
const svg = (body: string) =>
  `data:image/svg+xml,${encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="1200" viewBox="0 0 1200 1200">${body}</svg>`)}`;

/** A laid table seen from above: a plate, a bowl and a glass on the cloth. */
export const TABLE_SVG = svg(
  '<rect width="1200" height="1200" fill="#F7F4EE"/>' +
    '<rect x="120" y="120" width="960" height="960" rx="72" fill="#FCFAF6" stroke="#E4DACB" stroke-width="6"/>' +
    '<circle cx="560" cy="620" r="250" fill="#FFFFFF" stroke="#E4DACB" stroke-width="10"/>' +
    '<circle cx="560" cy="620" r="170" fill="#B97B5A" opacity="0.35"/>' +
    '<circle cx="560" cy="620" r="110" fill="#9A5E43" opacity="0.55"/>' +
    '<rect x="860" y="400" width="26" height="440" rx="13" fill="#5F625E" opacity="0.55"/>' +
    '<rect x="240" y="400" width="26" height="440" rx="13" fill="#5F625E" opacity="0.55"/>' +
    '<circle cx="900" cy="280" r="90" fill="#F7F4EE" stroke="#85503A" stroke-width="8" opacity="0.8"/>',
);

/** A cup and its steam, for a quiet moment. */
export const PAUSE_SVG = svg(
  '<rect width="1200" height="1200" fill="#F7F4EE"/>' +
    '<circle cx="600" cy="640" r="420" fill="#E4DACB" opacity="0.45"/>' +
    '<path d="M380 600h380v140a190 190 0 0 1-380 0z" fill="#9A5E43"/>' +
    '<path d="M760 640h50a70 70 0 0 1 0 140h-50" fill="none" stroke="#9A5E43" stroke-width="34"/>' +
    '<rect x="320" y="920" width="560" height="36" rx="18" fill="#85503A"/>' +
    '<path d="M500 520c-40-60 40-90 0-160M600 520c-40-60 40-90 0-160M700 520c-40-60 40-90 0-160" fill="none" stroke="#B97B5A" stroke-width="22" stroke-linecap="round"/>',
);
