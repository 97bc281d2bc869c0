// The web view's side of the photo hand-over: the image store's bytes, and the canvas that reads
// a picture's size and redraws WebP as PNG.
import { commands } from '../../generated/bindings';
import { dataBytes, type PhotoTools } from './photos';

async function decoded(bytes: Uint8Array, type: string): Promise<ImageBitmap | null> {
  try {
    return await createImageBitmap(new Blob([bytes], { type }));
  } catch {
    return null;
  }
}

export const webPhotoTools: PhotoTools = {
  fetchStored: async (address) => {
    const answer = await commands.imagesGetFull({ url: address });
    return answer.status === 'ok' && answer.data ? dataBytes(answer.data) : null;
  },
  redrawAsPng: async (bytes) => {
    const image = await decoded(bytes, 'image/webp');
    if (!image) return null;
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext('2d')?.drawImage(image, 0, 0);
    image.close();
    const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    return png ? new Uint8Array(await png.arrayBuffer()) : null;
  },
  measure: async (bytes, type) => {
    const image = await decoded(bytes, type);
    if (!image) return null;
    const size = { width: image.width, height: image.height };
    image.close();
    return size;
  },
};
