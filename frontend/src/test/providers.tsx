import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import type { ReactNode } from "react";
import type { Bridge } from "@/bridge/client";
import { BridgeProvider } from "@/bridge/context";

// The bridge and the read cache around a component or hook under test.
export function providers(bridge: Bridge, client: QueryClient) {
  return function Providers({ children }: { children: ReactNode }) {
    return (
      <BridgeProvider bridge={bridge}>
        <QueryClientProvider client={client}>{children}</QueryClientProvider>
      </BridgeProvider>
    );
  };
}
