// The settings of a tool that has none.
export default function NoSettings() {
  return null;
}
