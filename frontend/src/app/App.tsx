import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import type { Bridge } from "@/bridge/client";
import { BridgeProvider } from "@/bridge/context";
import { BatchProvider } from "@/features/batch";
import { ServiceModeProvider } from "@/features/service-mode";
import { ScanStateProvider } from "@/hooks/useScanState";
import { ThemeProvider } from "@/hooks/useTheme";
import type { createAppRouter } from "./router";

// From the outside in: the theme, the read cache, the scans as the page has seen them, service mode
// with its prompt, the batch of operations on several devices, the router. All of them outlive every
// change of route.
export function App({
  bridge,
  queryClient,
  router,
}: {
  bridge: Bridge;
  queryClient: QueryClient;
  router: ReturnType<typeof createAppRouter>;
}) {
  return (
    <ThemeProvider>
      <BridgeProvider bridge={bridge}>
        <QueryClientProvider client={queryClient}>
          <ScanStateProvider>
            <ServiceModeProvider>
              <BatchProvider>
                <RouterProvider router={router} />
              </BatchProvider>
            </ServiceModeProvider>
          </ScanStateProvider>
        </QueryClientProvider>
      </BridgeProvider>
    </ThemeProvider>
  );
}
