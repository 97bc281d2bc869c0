// The roll PDF's typeface, from the same Debian fonts as the classic skin, as its URL in the build.
declare module '@dejavu/DejaVuSansMono.ttf?url' {
  const url: string;
  export default url;
}
// The page documents' proportional faces.
declare module '@dejavu/DejaVuSans.ttf?url' {
  const url: string;
  export default url;
}
declare module '@dejavu/DejaVuSans-Bold.ttf?url' {
  const url: string;
  export default url;
}
