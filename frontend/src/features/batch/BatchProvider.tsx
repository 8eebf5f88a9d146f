import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { createContext, useContext, useEffect, useReducer, useRef, type ReactNode } from "react";
import type { Bridge } from "@/bridge/client";
import { useBridge } from "@/bridge/context";
import { events } from "@/bridge/events";
import { streamResumed } from "@/bridge/transport";
import { deviceKey, type Device, type OperationState } from "@/bridge/types";
import { useEvent } from "@/hooks/useEvent";
import { useRememberedChoice } from "@/hooks/useRememberedChoice";
import { askToNotify, notifyEnd } from "@/lib/notify";
import { keys } from "@/lib/queries";
import { failureText } from "@/lib/text";
import {
  batchReducer,
  batchSummary,
  batchTitle,
  dueItems,
  type Batch,
  type BatchAction,
  type BatchItem,
  type BatchKind,
} from "./batch";

export const batchLimits = ["1", "2", "4", "8", "16"] as const;
export type BatchLimit = (typeof batchLimits)[number];

interface BatchContext {
  batch: Batch | undefined;
  begin: (kind: BatchKind, keys: string[], branch: string, factoryReset: boolean) => void;
  retryFailed: () => void;
  dismiss: () => void;
  // How many devices of a batch are worked on at once.
  limit: BatchLimit;
  setLimit: (limit: BatchLimit) => void;
}

const Context = createContext<BatchContext | undefined>(undefined);

export function useBatch(): BatchContext {
  const context = useContext(Context);
  if (!context) throw new Error("useBatch outside BatchProvider");
  return context;
}

// One batch at a time, for the page's whole life: it goes on while the user looks elsewhere.
export function BatchProvider({ children }: { children: ReactNode }) {
  const bridge = useBridge();
  const client = useQueryClient();
  const [batch, dispatch] = useReducer(batchReducer, undefined);
  const [limit, setLimit] = useRememberedChoice<BatchLimit>("fixdesk.batchLimit", batchLimits, "8");
  const onOperation = (state: unknown) => {
    if (state && typeof state === "object") dispatch({ type: "progress", state: state as OperationState, at: Date.now() });
  };
  useEvent(events.opProgress, onOperation);
  useEvent(events.opDone, onOperation);
  // The end of an operation may have been among the lost events: the core is asked for each one
  // running (one still starting may yet read as the device's operation before it).
  useEvent(streamResumed, () => {
    if (batch?.kind === "logs") return;
    for (const item of batch?.items ?? []) {
      if (item.stage === "running") bridge.OperationState(item.key).then(onOperation, () => undefined);
    }
  });

  // Each queued item is started once, even where effects run twice.
  const launched = useRef(new WeakSet<BatchItem>());
  useEffect(() => {
    if (!batch) return;
    for (const item of dueItems(batch, Number(limit))) {
      if (launched.current.has(item)) continue;
      launched.current.add(item);
      dispatch({ type: "starting", key: item.key, at: Date.now() });
      void work(bridge, client, batch, item.key, dispatch);
    }
  }, [batch, limit, bridge, client]);

  // The end of the whole batch is told once.
  const told = useRef<Batch | undefined>(undefined);
  useEffect(() => {
    if (!batch || told.current === batch || batch.items.some((item) => item.stage !== "finished")) return;
    told.current = batch;
    const started = Math.min(...batch.items.map((item) => item.startedAt ?? Date.now()));
    notifyEnd(`Batch finished: ${batchTitle(batch)}`, batchSummary(batch), started);
  }, [batch]);

  const value: BatchContext = {
    batch,
    begin: (kind, keys, branch, factoryReset) => {
      askToNotify();
      dispatch({ type: "begin", kind, keys, branch, factoryReset });
    },
    retryFailed: () => dispatch({ type: "retryFailed" }),
    dismiss: () => dispatch({ type: "dismiss" }),
    limit,
    setLimit,
  };
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

// One device's part. A recover or reboot ends with the core's operation events; a log bundle with its call.
async function work(bridge: Bridge, client: QueryClient, batch: Batch, key: string, dispatch: (a: BatchAction) => void) {
  const ended = (outcome: "succeeded" | "failed", reason: string, savedTo = "") =>
    dispatch({ type: "ended", key, outcome, reason, savedTo, at: Date.now() });
  try {
    if (batch.kind === "logs") {
      const device = client.getQueryData<Device[]>(keys.devices)?.find((d) => deviceKey(d) === key);
      if (!device?.connected) await bridge.Connect(key);
      ended("succeeded", "", await bridge.DownloadDeviceLogsToFolder(key));
      return;
    }
    if (batch.kind === "recover") await bridge.StartRecover(key, batch.branch, batch.factoryReset);
    else await bridge.StartReboot(key);
    dispatch({ type: "started", key });
  } catch (err) {
    ended("failed", batch.kind === "logs" ? failureText(err) : `Could not start: ${failureText(err)}`);
  }
}
