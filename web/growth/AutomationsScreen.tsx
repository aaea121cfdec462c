export function AutomationsScreen() {
  return <div className="grow-automations" />;
}
