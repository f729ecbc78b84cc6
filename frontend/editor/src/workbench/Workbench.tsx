/** The workbench screen. Seam: the workbench views and chrome replace this. */
export default function Workbench() {
  return <main className="workbench" data-testid="workbench" />;
}
