export type TabValue = "overview" | "network" | "support" | "logs" | "terminal";

export interface TabSpec {
  value: TabValue;
  label: string;
  serviceOnly: boolean;
}

export const tabs: readonly TabSpec[] = [
  { value: "overview", label: "Overview", serviceOnly: false },
  { value: "network", label: "Network", serviceOnly: false },
  { value: "support", label: "Remote Support", serviceOnly: false },
  { value: "logs", label: "Logs", serviceOnly: true },
  { value: "terminal", label: "Terminal", serviceOnly: true },
];

// The tab that may stay selected: service tabs need service mode, every tab but the overview a
// connection.
export function allowedTab(selected: TabValue, unlocked: boolean, connected: boolean): TabValue {
  const tab = tabs.find((t) => t.value === selected);
  if (tab?.serviceOnly && !unlocked) return "overview";
  if (!connected && selected !== "overview") return "overview";
  return selected;
}
