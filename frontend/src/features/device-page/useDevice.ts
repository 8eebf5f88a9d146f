import { useQuery } from "@tanstack/react-query";
import { useBridge } from "@/bridge/context";
import { deviceKey, type Device } from "@/bridge/types";
import { queries } from "@/lib/queries";

// The first device of the list whose key is the route's key; undefined while the list has none.
export function useDevice(key: string): Device | undefined {
  const bridge = useBridge();
  const { data } = useQuery(queries.devices(bridge));
  return data?.find((d) => deviceKey(d) === key);
}
