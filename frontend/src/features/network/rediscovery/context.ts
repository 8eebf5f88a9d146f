import { createContext, useContext } from "react";

export interface FollowRequest {
  key: string;
  code: string;
  expected: string;
  before: readonly string[];
}

export interface RediscoveryApi {
  // Leaves the device page shortly after (the change cuts its connection) and follows the device
  // until a scan finds it again.
  follow: (request: FollowRequest) => void;
}

export const RediscoveryContext = createContext<RediscoveryApi | undefined>(undefined);

export function useRediscovery(): RediscoveryApi {
  const api = useContext(RediscoveryContext);
  if (!api) throw new Error("Rediscovery is not mounted around the routes");
  return api;
}
