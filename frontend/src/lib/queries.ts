import { QueryClient, queryOptions } from "@tanstack/react-query";
import type { Bridge } from "@/bridge/client";
import type { Device, SupportStatus } from "@/bridge/types";
import { keepPlaces } from "./keep-places";

// Every key of the read cache, in one place.
export const keys = {
  devices: ["devices"] as const,
  settings: ["settings"] as const,
  scanReport: ["scan-report"] as const,
  operation: (key: string) => ["operation", key] as const,
  netconfig: (key: string) => ["netconfig", key] as const,
  wifistatus: (key: string, code: string) => ["wifistatus", key, code] as const,
  supportStatus: (key: string) => ["remote-support", "status", key] as const,
  supportHistory: (key: string) => ["remote-support", "history", key] as const,
};

const historyLimit = 10;
const consentPollMs = 3000;

export const queries = {
  // A scan's announcements come faster than a long list is read: each starts a new read and the
  // read it overtook is called off before its list is decoded.
  devices: (bridge: Bridge) =>
    queryOptions({
      queryKey: keys.devices,
      queryFn: ({ signal }) => bridge.abortable(signal).ListDevices(),
      structuralSharing: (previous, next) => keepPlaces(previous as Device[] | undefined, next as Device[]),
    }),
  settings: (bridge: Bridge) => queryOptions({ queryKey: keys.settings, queryFn: () => bridge.ReadSettings() }),
  scanReport: (bridge: Bridge) => queryOptions({ queryKey: keys.scanReport, queryFn: () => bridge.ScanReport() }),
  operation: (bridge: Bridge, key: string) =>
    queryOptions({ queryKey: keys.operation(key), queryFn: () => bridge.OperationState(key) }),
  netconfig: (bridge: Bridge, key: string) =>
    queryOptions({ queryKey: keys.netconfig(key), queryFn: () => bridge.NetworkConfig(key), retry: false }),
  wifistatus: (bridge: Bridge, key: string, code: string) =>
    queryOptions({ queryKey: keys.wifistatus(key, code), queryFn: () => bridge.WifiStatus(key, code), retry: false }),
  supportStatus: (bridge: Bridge, key: string) =>
    queryOptions({
      queryKey: keys.supportStatus(key),
      queryFn: () => bridge.RemoteSupportStatus(key),
      retry: false,
      refetchOnWindowFocus: false,
      refetchOnReconnect: false,
      refetchInterval: (query) => ((query.state.data as SupportStatus | undefined)?.consent_active ? consentPollMs : false),
    }),
  supportHistory: (bridge: Bridge, key: string) =>
    queryOptions({
      queryKey: keys.supportHistory(key),
      queryFn: () => bridge.RemoteSupportHistory(key, historyLimit),
      retry: false,
      refetchOnWindowFocus: false,
    }),
};

export const cachePolicy = {
  retries: 3,
  firstRetryWaitMs: 1000,
  maxRetryWaitMs: 30_000,
  unusedLifetimeMs: 5 * 60 * 1000,
};

export function retryWait(failures: number): number {
  return Math.min(cachePolicy.firstRetryWaitMs * 2 ** failures, cachePolicy.maxRetryWaitMs);
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 0,
        gcTime: cachePolicy.unusedLifetimeMs,
        retry: cachePolicy.retries,
        retryDelay: retryWait,
        refetchOnMount: true,
        refetchOnWindowFocus: true,
        refetchOnReconnect: true,
        // Every call goes to the core on this machine, never waiting for the browser to think it
        // is online: a paused read shows "Loading…" for good, a paused action a button that does nothing.
        networkMode: "always",
      },
      mutations: { retry: false, networkMode: "always" },
    },
  });
}
