// Pictures imported by the front end's modules become their URLs in the build.
declare module '*.png' {
  const url: string;
  export default url;
}
declare module '*.svg' {
  const url: string;
  export default url;
}

// Vite's build flags, as the entry module uses them.
interface ImportMeta {
  readonly env: { readonly DEV: boolean };
}

declare module '*?raw' {
  const text: string;
  export default text;
}

// Films of the built-in kiosk look.
declare module '*.mp4' {
  const url: string;
  export default url;
}
declare module '*.webm' {
  const url: string;
  export default url;
}
