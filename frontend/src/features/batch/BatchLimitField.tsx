import { Label } from "@/components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { batchLimits, useBatch, type BatchLimit } from "./BatchProvider";

// A setting of this page, remembered across starts.
export function BatchLimitField() {
  const { limit, setLimit } = useBatch();
  return (
    <div className="grid gap-2">
      <h3 className="font-medium">Batches</h3>
      <Label htmlFor="batch-limit">Devices worked on at once</Label>
      <Select value={limit} onValueChange={(value) => setLimit(value as BatchLimit)}>
        <SelectTrigger id="batch-limit" className="w-24">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {batchLimits.map((n) => (
            <SelectItem key={n} value={n}>
              {n}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}
