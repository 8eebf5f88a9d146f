import { TriangleAlertIcon } from "lucide-react";
import { Alert, AlertTitle } from "@/components/ui/alert";

// What a change costs this PC's way to the device, said where the change is confirmed.
export function CutOffAlert({ text }: { text: string }) {
  if (!text) return null;
  return (
    <Alert variant="destructive" data-testid="cut-off">
      <TriangleAlertIcon />
      <AlertTitle className="font-normal">{text}</AlertTitle>
    </Alert>
  );
}
