// The roll PDF's typeface, from the same Debian fonts as the classic skin, as its URL in the build.
declare module '@dejavu/DejaVuSansMono.ttf?url' {
  const url: string;
  export default url;
}
