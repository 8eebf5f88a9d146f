import { useState, type ReactNode } from "react";
import { useServiceMode } from "@/features/service-mode";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import { allowedTab, tabs, type TabValue } from "./tabs";
import { LiveLogsView } from "@/features/live-logs";
import { TerminalView } from "@/features/terminal";
import { NetworkView } from "@/features/network";
import { RemoteSupportView } from "@/features/remote-support";

// The view of every tab but the overview, which the page hands in.
const tabViews: Record<Exclude<TabValue, "overview">, (deviceKey: string) => ReactNode> = {
  logs: (key) => <LiveLogsView deviceKey={key} />,
  terminal: (key) => <TerminalView deviceKey={key} />,
  network: (key) => <NetworkView deviceKey={key} />,
  support: (key) => <RemoteSupportView deviceKey={key} />,
};

interface Props {
  deviceKey: string;
  connected: boolean;
  overview: ReactNode;
}

// Only the selected tab's content exists, so leaving a tab ends whatever it opened.
export function DeviceTabs({ deviceKey, connected, overview }: Props) {
  const { unlocked } = useServiceMode();
  const [selected, setSelected] = useState<TabValue>("overview");
  const allowed = allowedTab(selected, unlocked, connected);
  if (allowed !== selected) setSelected(allowed);
  const shown = tabs.filter((t) => unlocked || !t.serviceOnly);
  return (
    // Arrowing across the tabs only moves the focus: opening a tab may open a session on the device.
    <Tabs value={allowed} onValueChange={(v) => setSelected(v as TabValue)} activationMode="manual">
      <TabsList>
        {shown.map((t) => (
          <TabsTrigger key={t.value} value={t.value} disabled={t.value !== "overview" && !connected}>
            {t.label}
          </TabsTrigger>
        ))}
      </TabsList>
      {shown.map((t) => (
        <TabsContent key={t.value} value={t.value}>
          {t.value === "overview"
            ? overview
            : connected && tabViews[t.value](deviceKey)}
        </TabsContent>
      ))}
    </Tabs>
  );
}
