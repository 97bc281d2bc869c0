import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The dist folder is embedded into the desktop program: one flat "assets" folder, every file
// named stem-<8 character tag>.ext. The development server's looser policy never reaches a build.
// The classic skin's typeface comes from Debian's fonts-dejavu-extra at build time.
const DEJAVU = '/usr/share/fonts/truetype/dejavu';
const CORES = availableParallelism();
const WORKERS = CORES <= 2 ? 1 : Math.min(4, CORES - 1);

export default defineConfig({
  // The React plugin's one work outside a build is fast refresh, which wraps each component in
  // Babel; the tests need none of it, and their JSX goes through esbuild as the build's does.
  plugins: process.env.VITEST ? [] : [react()],
  esbuild: process.env.VITEST ? { jsx: 'automatic' } : undefined,
  resolve: { alias: { '@dejavu': DEJAVU } },
  base: '/',
  build: {
    outDir: process.env.CORVANTO_WEB_OUT ?? 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'es2021',
    modulePreload: { polyfill: false },
    // The splash's wordmarks are written into the page as data URLs; every other file, however
    // small, stays a file of its own.
    assetsInlineLimit: (file: string) => /\/wordmark(-dark)?\.svg$/.test(file),
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
      },
    },
  },
  // A worker's script is a file of the same folder, named as the others.
  worker: {
    format: 'es',
    rollupOptions: { output: { entryFileNames: 'assets/[name]-[hash:8].js', chunkFileNames: 'assets/[name]-[hash:8].js', assetFileNames: 'assets/[name]-[hash:8][extname]' } },
  },
  server: {
    port: 3000,
    fs: { allow: ['.', DEJAVU] },
    headers: {
      'Content-Security-Policy':
        "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; " +
        "img-src 'self' data: blob: https: http:; media-src 'self' blob:; font-src 'self' data:; " +
        "connect-src 'self' ipc: http://ipc.localhost https: wss: ws://localhost:* ws://127.0.0.1:* http: data:; " +
        "frame-src https://account.corvanto.com https://account-staging.corvanto.com http://localhost:8787; " +
        "object-src 'none'; base-uri 'self'; form-action 'self'",
    },
  },
  test: {
    environment: 'node',
    // Component tests (.test.tsx) run in a DOM; jsdom runs on Debian's Node 18.
    environmentMatchGlobs: [['src/**/*.test.tsx', 'jsdom']],
    // One transform of each source for both environments: by default the DOM's files took the
    // browser's transform and the rest the server's, so every shared module was transformed twice.
    testTransformMode: { ssr: ['**/*'] },
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    // Worker threads start a test file in three quarters of a child process's time. The files of a
    // worker share one module graph and one DOM, which halves the run; the setup file puts back the
    // modules' state a file leaves, and a test file mocks no module (a mock cannot reach a module an
    // earlier file loaded): it stands in for the back end with `setTransport`.
    pool: 'threads',
    poolOptions: { threads: { isolate: false } },
    setupFiles: ['src/testing/between-files.ts'],
    // One worker on two cores: each worker loads the module graph again, and on two cores, where
    // CI runs every test at once and so is short of processor time, not of wall time, two took
    // 55.6 CPU-s against one's 51.6 (four alternating rounds), though one took 53 s against 38 s
    // when alone. At most four: on 12 cores eleven took a quarter more processor time than four
    // (98 to 109 s of the whole test against 85) for the same 26 to 28 s.
    minWorkers: WORKERS,
    maxWorkers: WORKERS,
    // The PDF tests embed fonts and run poppler: on a loaded machine one takes several times the
    // default five seconds without anything being wrong.
    testTimeout: 60_000,
  },
});
