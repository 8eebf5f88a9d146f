import { createRootRoute, createRoute, createRouter, type RouterHistory } from "@tanstack/react-router";
import { DevicePage } from "@/features/device-page";
import { DeviceListScreen } from "@/features/devices";
import { Frame } from "./Frame";

const rootRoute = createRootRoute({ component: Frame });

const devicesRoute = createRoute({ getParentRoute: () => rootRoute, path: "/", component: DeviceListScreen });

const deviceRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/device/$serial",
  component: function DeviceRoute() {
    const { serial } = deviceRoute.useParams();
    // A new key is a new visit: the page starts over with fresh state.
    return <DevicePage key={serial} deviceKey={serial} />;
  },
});

const routeTree = rootRoute.addChildren([devicesRoute, deviceRoute]);

export function createAppRouter(history?: RouterHistory) {
  return createRouter({ routeTree, history });
}

declare module "@tanstack/react-router" {
  interface Register {
    router: ReturnType<typeof createAppRouter>;
  }
}
