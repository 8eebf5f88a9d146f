import { useNavigate, useRouterState } from "@tanstack/react-router";
import { CircleCheckIcon, RadarIcon, TriangleAlertIcon, XIcon } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useBridge } from "@/bridge/context";
import { events } from "@/bridge/events";
import { deviceKey, type Device } from "@/bridge/types";
import { LiveRegion } from "@/components/LiveRegion";
import { Alert, AlertTitle } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { useEvent } from "@/hooks/useEvent";
import { useScanState } from "@/hooks/useScanState";
import { dialogIsOpen } from "@/lib/dialog";
import { RediscoveryContext, type RediscoveryApi } from "./context";
import { devicePath, followsOn, followText, giveUpMs, rescanDelayMs, sightedAt, type Follow } from "./follow";

// The move off the device page after a network change is submitted.
export const leaveAfterMs = 1500;

// Lives around the routes, so that the move and the following outlast the network view, which
// goes as soon as the device page loses its device. It never moves the page away from an open dialog.
export function Rediscovery({ children }: { children: ReactNode }) {
  const bridge = useBridge();
  const navigate = useNavigate();
  const path = useRouterState({ select: (s) => s.location.pathname });
  const pathNow = useRef(path);
  pathNow.current = path;
  const [follow, setFollow] = useState<Follow>();
  // Events come in bursts (a sighting, then its scan's end) before the page draws again: the
  // handlers read this, never a drawn state that may be behind.
  const current = useRef<Follow>(undefined);
  const update = (next: Follow | undefined) => {
    current.current = next;
    setFollow(next);
  };
  const leave = useRef<ReturnType<typeof setTimeout>>(undefined);
  const rescan = useRef<ReturnType<typeof setTimeout>>(undefined);
  const giveUp = useRef<ReturnType<typeof setTimeout>>(undefined);
  const stopTimers = () => [leave, rescan, giveUp].forEach((t) => clearTimeout(t.current));
  useEffect(() => stopTimers, []);
  const looking = () => (current.current?.state === "looking" ? current.current : undefined);
  const mayMove = (from: string) => pathNow.current === from && !dialogIsOpen();

  const api = useMemo<RediscoveryApi>(
    () => ({
      follow: (request) => {
        stopTimers();
        const started: Follow = { ...request, since: Date.now(), state: "looking", foundAt: "" };
        update(started);
        leave.current = setTimeout(() => {
          if (mayMove(devicePath(started.key))) void navigate({ to: "/" });
        }, leaveAfterMs);
        giveUp.current = setTimeout(() => {
          if (current.current === started) update({ ...started, state: "lost" });
        }, giveUpMs);
      },
    }),
    [navigate],
  );

  useEffect(() => {
    if (current.current && !followsOn(path, current.current)) {
      stopTimers();
      update(undefined);
    }
  }, [path]);

  // Every scan since the change is over without the device: look again.
  const { rounds } = useScanState();
  const roundsSeen = useRef(rounds);
  useEffect(() => {
    if (rounds === roundsSeen.current) return;
    roundsSeen.current = rounds;
    if (!looking()) return;
    clearTimeout(rescan.current);
    rescan.current = setTimeout(() => looking() && void bridge.StartScan(), rescanDelayMs);
  }, [bridge, rounds]);

  useEvent(events.scanDeviceFound, (payload) => {
    const device = payload as Device | undefined;
    const f = looking();
    if (!f || !device || deviceKey(device) !== f.key) return;
    const at = sightedAt(f, device.addresses ?? [], Date.now());
    if (at === undefined) return;
    clearTimeout(rescan.current);
    clearTimeout(giveUp.current);
    update({ ...f, state: "found", foundAt: at });
    // Still on the list the change sent the user to: back to the device, at its new address.
    if (mayMove("/")) void navigate({ to: "/device/$serial", params: { serial: f.key } });
  });

  return (
    <RediscoveryContext.Provider value={api}>
      <LiveRegion role="status">{follow && <FollowNotice follow={follow} onDismiss={() => update(undefined)} />}</LiveRegion>
      {children}
    </RediscoveryContext.Provider>
  );
}

const icons = { looking: RadarIcon, found: CircleCheckIcon, lost: TriangleAlertIcon };

function FollowNotice({ follow, onDismiss }: { follow: Follow; onDismiss: () => void }) {
  const Icon = icons[follow.state];
  return (
    <Alert variant={follow.state === "lost" ? "destructive" : "default"} className="mb-4 pr-12" data-testid="follow-notice">
      <Icon className={follow.state === "found" ? "text-success" : undefined} />
      <AlertTitle className="font-normal">{followText(follow)}</AlertTitle>
      <Button variant="ghost" size="icon" className="absolute top-1.5 right-1.5 size-8" aria-label="Dismiss" onClick={onDismiss}>
        <XIcon />
      </Button>
    </Alert>
  );
}
