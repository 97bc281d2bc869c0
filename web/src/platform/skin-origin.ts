// The made-up origin under which the image cache keeps skin files. Nothing is ever fetched from it.
export const SKIN_ORIGIN = 'https://kiosk-skin.invalid';
export const isSkinFileUrl = (url: string) => url.startsWith(`${SKIN_ORIGIN}/`);
