declare module 'virtual:frontend-licenses' {
  /** The packages bundled into the web interface, sorted by name; generated at build time. */
  const packages: ReadonlyArray<import('./aboutModel').PackageLicense>;
  export default packages;
}
