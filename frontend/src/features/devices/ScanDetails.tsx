import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useBridge } from "@/bridge/context";
import { scanEvents } from "@/bridge/events";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, DialogTrigger } from "@/components/ui/dialog";
import { useInvalidateOn } from "@/hooks/useInvalidateOn";
import { keys, queries } from "@/lib/queries";
import { failureMessage } from "@/lib/text";

// What the last scan searched and why an appliance may be missing, in the core's plain words.
export function ScanDetails() {
  const bridge = useBridge();
  const [open, setOpen] = useState(false);
  const report = useQuery({ ...queries.scanReport(bridge), enabled: open });
  useInvalidateOn(scanEvents, [keys.scanReport]);
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogTrigger asChild>
        <Button variant="link">Nothing missing? Scan details</Button>
      </DialogTrigger>
      <DialogContent className="max-h-[85vh] overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Scan details</DialogTitle>
          <DialogDescription>What the last scan searched, and why an appliance may not be listed.</DialogDescription>
        </DialogHeader>
        {report.isPending && <p className="text-sm text-muted-foreground">Loading scan details…</p>}
        {report.isError && (
          <p role="alert" className="text-sm text-destructive">
            {failureMessage(report.error)}
          </p>
        )}
        {report.data && (
          <div className="grid gap-4 text-sm">
            <section className="grid gap-1">
              <h3 className="font-medium">What was searched</h3>
              <ul className="grid gap-1 text-muted-foreground">
                {report.data.summary.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            </section>
            {report.data.causes.length > 0 && (
              <section className="grid gap-1">
                <h3 className="font-medium">Why an appliance may be missing</h3>
                <ul className="grid list-disc gap-2 pl-5">
                  {report.data.causes.map((line) => (
                    <li key={line}>{line}</li>
                  ))}
                </ul>
              </section>
            )}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
