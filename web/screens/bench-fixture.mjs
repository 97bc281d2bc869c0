// The fixture page's sources for the page benches: from Vite's development server (React's
// development build), or with `production` first built by `vite build` into a temporary folder and
// served from there as it is (the minified bundle and React's production build, as the program
// embeds them).
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { build, createServer as createVite } from 'vite';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.woff': 'font/woff', '.ttf': 'font/ttf', '.png': 'image/png' };

/** Serves the fixture page on loopback; answers its origin and the function that stops serving. */
export async function fixtureSources(production) {
  let vite = null;
  let built = null;
  if (production) {
    built = await mkdtemp(join(tmpdir(), 'bench-fixture-'));
    await build({ configFile: './vite.config.ts', logLevel: 'error', build: { outDir: built, emptyOutDir: true, rollupOptions: { input: 'screens/fixture.html' } } });
  } else {
    vite = await createVite({ configFile: './vite.config.ts', server: { middlewareMode: true, hmr: false }, appType: 'mpa', logLevel: 'error' });
  }
  // The built folder's own files only: the address's path, normalised, stays under it.
  const serveBuilt = async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    try {
      const body = await readFile(join(built, path));
      response.writeHead(200, { 'content-type': TYPES[extname(path)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  };
  const sources = createServer(production ? serveBuilt : vite.middlewares);
  await new Promise((resolve) => sources.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${sources.address().port}`,
    close: async () => {
      sources.close();
      if (vite) await vite.close();
      if (built) await rm(built, { recursive: true, force: true });
    },
  };
}
