// What this window is, from its address query, read once when the page loads and never again.
export type DisplayKind = 'order' | 'pickup' | 'cameras';
export type WindowParams = { kds: boolean; display: DisplayKind | null; kioskPreview: boolean };

export function readWindowParams(search: string): WindowParams {
  const query = new URLSearchParams(search);
  const display = query.get('display');
  return {
    kds: query.has('kds'),
    display: display === 'order' || display === 'pickup' || display === 'cameras' ? display : null,
    kioskPreview: query.has('kiosk-preview'),
  };
}

export const windowParams: WindowParams = readWindowParams(typeof window === 'undefined' ? '' : window.location.search);

export function isPopout(params: WindowParams = windowParams): boolean {
  return params.kds || params.display !== null || params.kioskPreview;
}
