import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useBridge } from "@/bridge/context";
import type { WifiConnectRequest, WifiNetwork } from "@/bridge/types";
import type { BannerSetters } from "@/components/Banners";
import { keys } from "@/lib/queries";
import { failureText } from "@/lib/text";
import { confirmJoin, isCompleted, pickNetworks } from "./wifi-rules";

function joinRequest(code: string, network: WifiNetwork, password: string): WifiConnectRequest {
  return {
    device: { code, type: "wlan", dhcp: true, ip: "", mask: "", gateway: "", dns: [], primary: false },
    // An open network gets no password, whatever was typed before.
    point: { ssid: network.ssid, bssid: network.bssid, password: network.encrypted ? password : "" },
  };
}

// Scan, join and leave on one Wi-Fi interface. Each runs on its own; the banners are the view's.
export function useWifiActions(deviceKey: string, code: string, banners: BannerSetters) {
  const bridge = useBridge();
  const client = useQueryClient();
  const [networks, setNetworks] = useState<WifiNetwork[]>();
  const [scanning, setScanning] = useState(false);
  const [chosen, setChosen] = useState<WifiNetwork>();
  const [password, setPassword] = useState("");
  const [connecting, setConnecting] = useState(false);
  // Set at once, before the page is drawn again: a second Enter in the same moment finds it set.
  const joining = useRef(false);
  const [disconnecting, setDisconnecting] = useState(false);
  // A join's wait for the link ends with the view: each try is a call to the device, and nobody is
  // left to tell.
  const viewGone = useRef(new AbortController());
  useEffect(() => {
    const gone = new AbortController();
    viewGone.current = gone;
    return () => gone.abort();
  }, []);
  const linkChanged = () => {
    void client.invalidateQueries({ queryKey: keys.wifistatus(deviceKey, code) });
    void client.invalidateQueries({ queryKey: keys.netconfig(deviceKey) });
  };

  const scan = async () => {
    setScanning(true);
    banners.setError("");
    try {
      setNetworks(pickNetworks(await bridge.WifiScan(deviceKey, code)));
    } catch (err) {
      banners.setError(failureText(err));
    }
    setScanning(false);
  };

  // One join at a time; while it runs no other network can be chosen, so its end closes only its own
  // dialog, if that is still open.
  const connect = async () => {
    if (!chosen || joining.current) return;
    joining.current = true;
    const name = chosen.ssid;
    setConnecting(true);
    banners.setError("");
    banners.setInfo("");
    const gone = viewGone.current.signal;
    const confirmed = () => confirmJoin(() => bridge.WifiStatus(deviceKey, code), name, gone);
    let failure = "";
    try {
      const result = await bridge.WifiConnect(deviceKey, joinRequest(code, chosen, password));
      if (!(isCompleted(result.status) && !result.error) && !(await confirmed())) {
        failure = `Couldn't connect to "${name}"${result.error ? `: ${result.error}` : " — check the password and signal."}`;
      }
    } catch (err) {
      if (!(await confirmed())) failure = failureText(err);
    }
    if (gone.aborted) return;
    if (failure) banners.setError(failure);
    else {
      banners.setInfo(`Connected ${code} to "${name}".`);
      linkChanged();
    }
    joining.current = false;
    setConnecting(false);
    setChosen(undefined);
    setPassword("");
  };

  const disconnect = async () => {
    banners.setError("");
    setDisconnecting(true);
    try {
      await bridge.WifiDisconnect(deviceKey, code);
      banners.setInfo(`Disconnected ${code}.`);
      linkChanged();
    } catch (err) {
      banners.setError(failureText(err));
    }
    setDisconnecting(false);
  };

  return {
    networks,
    scanning,
    chosen,
    setChosen,
    password,
    setPassword,
    connecting,
    disconnecting,
    scan: () => void scan(),
    connect: () => void connect(),
    disconnect: () => void disconnect(),
  };
}

export type WifiActions = ReturnType<typeof useWifiActions>;
