import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import type { Bridge } from "@/bridge/client";
import { BridgeProvider } from "@/bridge/context";
import { ServiceModeProvider } from "@/features/service-mode/ServiceModeProvider";
import type { createAppRouter } from "./router";

// From the outside in: the read cache, service mode with its prompt, the router. All three
// outlive every change of route.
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
    <BridgeProvider bridge={bridge}>
      <QueryClientProvider client={queryClient}>
        <ServiceModeProvider>
          <RouterProvider router={router} />
        </ServiceModeProvider>
      </QueryClientProvider>
    </BridgeProvider>
  );
}
