import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { CutOffAlert } from "./CutOffAlert";
import type { WifiActions } from "./useWifiActions";

// Open while a network is chosen; closing it in any way clears the choice (not the password).
export function ConnectDialog({ wifi, cutOff }: { wifi: WifiActions; cutOff: string }) {
  const network = wifi.chosen;
  const secured = network?.encrypted ?? false;
  return (
    <Dialog open={network !== undefined} onOpenChange={(open) => !open && wifi.setChosen(undefined)}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{`Connect to "${network?.ssid ?? ""}"`}</DialogTitle>
          <DialogDescription>
            {secured ? "This network is secured. Enter its password to connect." : "This is an open network."}
          </DialogDescription>
        </DialogHeader>
        {secured && (
          <form
            className="flex flex-col gap-1.5"
            onSubmit={(e) => {
              e.preventDefault();
              wifi.connect();
            }}
          >
            <Label htmlFor="wifi-password">Password</Label>
            <Input
              id="wifi-password"
              type="password"
              value={wifi.password}
              onChange={(e) => wifi.setPassword(e.target.value)}
            />
          </form>
        )}
        <CutOffAlert text={cutOff} />
        <DialogFooter>
          <Button variant="ghost" onClick={() => wifi.setChosen(undefined)}>
            Cancel
          </Button>
          <Button disabled={wifi.connecting || (secured && wifi.password === "")} onClick={wifi.connect}>
            {wifi.connecting ? "Connecting…" : "Connect"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
