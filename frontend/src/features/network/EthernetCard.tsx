import { CableIcon } from "lucide-react";
import { useId, useState } from "react";
import { useBridge } from "@/bridge/context";
import type { NetworkInterface } from "@/bridge/types";
import type { BannerSetters } from "@/components/Banners";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { RadioGroup, RadioGroupItem } from "@/components/ui/radio-group";
import { failureText } from "@/lib/text";
import { EthernetConfirmDialog } from "./EthernetConfirmDialog";
import { ethernetConfig, formDiffers, formOf, validation, type FormField, type Mode } from "./form";
import { ethernetCutOff, type Reach } from "./reach";
import { useRediscovery } from "./rediscovery/context";

interface Props {
  deviceKey: string;
  iface: NetworkInterface;
  // The device's addresses now, and how this PC reaches it.
  addresses: readonly string[];
  reach: Reach | undefined;
  banners: BannerSetters;
}

function currentLine(iface: NetworkInterface): string {
  let line = `Currently ${iface.dhcp ? "DHCP" : "static"} · ${iface.ip || "no address"}`;
  if (iface.mask) line += ` / ${iface.mask}`;
  if (iface.gateway) line += ` · gw ${iface.gateway}`;
  return line;
}

const fields: { name: FormField; label: string; placeholder: string }[] = [
  { name: "ip", label: "IP address", placeholder: "10.0.0.50" },
  { name: "mask", label: "Subnet mask", placeholder: "255.255.255.0" },
  { name: "gateway", label: "Gateway", placeholder: "10.0.0.1" },
  { name: "dns", label: "DNS (comma-separated)", placeholder: "1.1.1.1, 8.8.8.8" },
];

// The form is filled once, when the card is made; later reads only change what it is compared with.
export function EthernetCard({ deviceKey, iface, addresses, reach, banners }: Props) {
  const bridge = useBridge();
  const rediscovery = useRediscovery();
  const id = useId();
  const [form, setForm] = useState(() => formOf(iface));
  const [confirming, setConfirming] = useState(false);
  const [applying, setApplying] = useState(false);
  const differs = formDiffers(form, iface);
  const invalid = validation(form);
  const message = invalid?.message ?? "";
  const messageId = `${id}-message`;

  const apply = async () => {
    setConfirming(false);
    setApplying(true);
    banners.setError("");
    try {
      await bridge.SetEthernet(deviceKey, ethernetConfig(form, iface));
      banners.setError("");
      banners.setInfo(
        `Network change submitted to ${iface.code}. The device is restarting its network and may reappear on a different address — rediscovering…`,
      );
      rediscovery.follow({
        key: deviceKey,
        code: iface.code,
        expected: form.mode === "static" ? form.ip.trim() : "",
        before: addresses,
      });
      void bridge.StartScan();
      // Applying stays on until the page leaves for the list: the change is under way on the device.
    } catch (err) {
      banners.setError(failureText(err));
      setApplying(false);
    }
  };

  return (
    <Card data-testid={`eth-${iface.code}`}>
      <CardHeader className="flex-row flex-wrap items-center gap-2">
        <CardTitle level={2} aria-label={`Ethernet ${iface.code}`} className="flex items-center gap-2">
          <CableIcon className="size-5" />
          {iface.code}
        </CardTitle>
        {iface.primary && <Badge variant="secondary">primary</Badge>}
        <Badge variant={iface.is_up ? "default" : "outline"}>{iface.is_up ? "up" : "down"}</Badge>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <p className="text-xs text-muted-foreground">{currentLine(iface)}</p>
        <RadioGroup
          className="flex gap-6"
          value={form.mode}
          onValueChange={(mode) => setForm((f) => ({ ...f, mode: mode as Mode }))}
        >
          <div className="flex items-center gap-2">
            <RadioGroupItem id={`${id}-dhcp`} value="dhcp" />
            <Label htmlFor={`${id}-dhcp`}>DHCP (automatic)</Label>
          </div>
          <div className="flex items-center gap-2">
            <RadioGroupItem id={`${id}-static`} value="static" />
            <Label htmlFor={`${id}-static`}>Static IP</Label>
          </div>
        </RadioGroup>
        {form.mode === "static" && (
          <div className="grid grid-cols-2 gap-3">
            {fields.map((f) => (
              <div key={f.name} className="flex flex-col gap-1.5">
                <Label htmlFor={`${id}-${f.name}`}>{f.label}</Label>
                <Input
                  id={`${id}-${f.name}`}
                  placeholder={f.placeholder}
                  value={form[f.name]}
                  aria-invalid={invalid?.field === f.name || undefined}
                  aria-describedby={invalid?.field === f.name ? messageId : undefined}
                  onChange={(e) => setForm((prev) => ({ ...prev, [f.name]: e.target.value }))}
                />
              </div>
            ))}
          </div>
        )}
        {message && (
          <p id={messageId} className="text-sm text-destructive">
            {message}
          </p>
        )}
        <Button className="self-start" disabled={applying || !differs || message !== ""} onClick={() => setConfirming(true)}>
          {applying ? "Applying…" : differs ? "Apply network settings" : "No changes"}
        </Button>
      </CardContent>
      <EthernetConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        code={iface.code}
        form={form}
        cutOff={ethernetCutOff(form, iface.code, iface.dhcp, reach)}
        onApply={() => void apply()}
      />
    </Card>
  );
}
