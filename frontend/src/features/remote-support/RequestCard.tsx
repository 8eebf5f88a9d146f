import { ChevronDownIcon } from "lucide-react";
import { useId, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "@/components/ui/collapsible";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { durations, type SupportForm } from "./derive";

interface Props {
  form: SupportForm;
  onChange: (change: Partial<SupportForm>) => void;
  requesting: boolean;
  onRequest: () => void;
}

const credentials = [
  { name: "username", label: "Device username", type: "text" },
  { name: "password", label: "Device password", type: "password" },
] as const;

function Field({ id, label, children }: { id: string; label: ReactNode; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <Label htmlFor={id}>{label}</Label>
      {children}
    </div>
  );
}

export function RequestCard({ form, onChange, requesting, onRequest }: Props) {
  const id = useId();
  return (
    <Card>
      <CardHeader>
        <CardTitle level={3}>Request remote support</CardTitle>
      </CardHeader>
      <CardContent className="flex flex-col gap-3">
        <Field id={`${id}-name`} label="Your name">
          <Input
            id={`${id}-name`}
            placeholder="recorded in the support audit log"
            autoComplete="off"
            value={form.name}
            onChange={(e) => onChange({ name: e.target.value })}
          />
        </Field>
        <Field id={`${id}-duration`} label="Grant access for">
          <Select value={String(form.minutes)} onValueChange={(v) => onChange({ minutes: Number(v) })}>
            <SelectTrigger id={`${id}-duration`} className="h-9">
              <SelectValue />
            </SelectTrigger>
            <SelectContent className="w-(--radix-select-trigger-width)">
              {durations.map((d) => (
                <SelectItem key={d.minutes} value={String(d.minutes)}>
                  {d.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          <p className="text-xs text-muted-foreground">Access ends automatically when this elapses; you can revoke earlier.</p>
        </Field>
        <Field
          id={`${id}-reason`}
          label={
            <>
              Reason <span className="text-muted-foreground">(optional)</span>
            </>
          }
        >
          <Input
            id={`${id}-reason`}
            placeholder="e.g. cameras offline after update"
            value={form.reason}
            onChange={(e) => onChange({ reason: e.target.value })}
          />
        </Field>
        <Collapsible className="group rounded-lg border border-border">
          <CollapsibleTrigger className="flex w-full items-center justify-between px-3 py-2 text-sm text-muted-foreground">
            Device credentials (optional)
            <ChevronDownIcon className="size-4 transition-transform group-data-[state=open]:rotate-180" />
          </CollapsibleTrigger>
          <CollapsibleContent className="flex flex-col gap-3 px-3 pb-3">
            <p className="text-xs text-muted-foreground">
              Leave blank to authorize with this utility's connection to the device. Fill in only if you want the
              request confirmed against the device login (not needed if you've forgotten the password).
            </p>
            {credentials.map((c) => (
              <Field key={c.name} id={`${id}-${c.name}`} label={c.label}>
                <Input
                  id={`${id}-${c.name}`}
                  type={c.type}
                  autoComplete="off"
                  value={form[c.name]}
                  onChange={(e) => onChange({ [c.name]: e.target.value })}
                />
              </Field>
            ))}
          </CollapsibleContent>
        </Collapsible>
        <Button className="self-start" disabled={requesting} onClick={onRequest} data-focus-successor>
          {requesting ? "Requesting…" : "Request Remote Support"}
        </Button>
      </CardContent>
    </Card>
  );
}
