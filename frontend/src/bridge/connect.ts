import { createBridge, type Bridge } from "./client";
import { httpTransport, takeToken } from "./http";
import { nativeHandlers, nativeTransport } from "./native";

// Inside the window the native handlers exist; anywhere else the page talks to browser mode.
export function connectBridge(): Bridge {
  const handlers = nativeHandlers();
  return createBridge(handlers ? nativeTransport(handlers) : httpTransport(takeToken()));
}
