import { QueryClient } from "@tanstack/react-query";
import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  Outlet,
  RouterProvider,
} from "@tanstack/react-router";
import { render } from "@testing-library/react";
import { BatchProvider } from "@/features/batch";
import { ScanStateProvider } from "@/hooks/useScanState";
import { createQueryClient } from "@/lib/queries";
import { fakeBridge } from "@/test/fake-bridge";
import { someSettings } from "@/test/records";
import { providers } from "@/test/providers";
import { DeviceListScreen } from "./DeviceListScreen";

// The screen at "/" beside a stand-in device route, over a fake bridge whose calls answer as given
// (AutoConnect fails and StartScan succeeds unless told otherwise).
// A device route that loads until the given promise settles keeps the list on screen after a card's click.
export function renderScreen(
  handlers: Record<string, (...args: unknown[]) => unknown>,
  client?: QueryClient,
  deviceRouteLoads?: Promise<void>,
) {
  const fake = fakeBridge({
    AutoConnect: () => Promise.reject(new Error("no device answers at the well-known name")),
    StartScan: () => null,
    CancelScan: () => null,
    ReadSettings: () => someSettings(),
    ...handlers,
  });
  const queryClient = client ?? createQueryClient();
  const root = createRootRoute({
    component: Outlet,
  });
  const list = createRoute({ getParentRoute: () => root, path: "/", component: DeviceListScreen });
  const page = createRoute({
    getParentRoute: () => root,
    path: "/device/$serial",
    loader: () => deviceRouteLoads,
    component: function Page() {
      return <p>{`device page ${page.useParams().serial}`}</p>;
    },
  });
  const router = createRouter({
    routeTree: root.addChildren([list, page]),
    history: createMemoryHistory({ initialEntries: ["/"] }),
  });
  const Providers = providers(fake.bridge, queryClient);
  render(
    <Providers>
      <ScanStateProvider>
        <BatchProvider>
          <RouterProvider router={router} />
        </BatchProvider>
      </ScanStateProvider>
    </Providers>,
  );
  const callsOf = (name: string) => fake.calls.filter((c) => c.name === name);
  return { ...fake, router, queryClient, callsOf };
}
