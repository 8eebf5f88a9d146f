import { useState } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { FormMessage } from "./FormMessage";
import { useSettingsActions } from "./useSettingsActions";

const errorId = "settings-service-error";
const fields = [
  { name: "current", label: "Current service-mode password", autoComplete: "current-password" },
  { name: "next", label: "New service-mode password", autoComplete: "new-password" },
  { name: "repeat", label: "New password again", autoComplete: "new-password" },
] as const;
const empty = { current: "", next: "", repeat: "" };

export const mismatchText = "The new passwords differ.";

export function ServicePasswordForm() {
  const { changeServicePassword } = useSettingsActions();
  const [values, setValues] = useState(empty);
  const [mismatch, setMismatch] = useState(false);
  const { current, next, repeat } = values;
  const error = mismatch ? new Error(mismatchText) : changeServicePassword.error;
  return (
    <form
      aria-labelledby="settings-service-title"
      className="grid gap-3"
      onSubmit={(e) => {
        e.preventDefault();
        if (changeServicePassword.isPending) return;
        setMismatch(next !== repeat);
        if (next !== repeat) return;
        changeServicePassword.mutate({ current, next }, { onSuccess: () => setValues(empty) });
      }}
    >
      <h3 id="settings-service-title" className="font-medium">
        Service-mode password
      </h3>
      {fields.map((field) => (
        <div key={field.name} className="grid gap-2">
          <Label htmlFor={`settings-service-${field.name}`}>{field.label}</Label>
          <Input
            id={`settings-service-${field.name}`}
            type="password"
            value={values[field.name]}
            autoComplete={field.autoComplete}
            aria-describedby={error ? errorId : undefined}
            onChange={(e) => setValues((v) => ({ ...v, [field.name]: e.target.value }))}
          />
        </div>
      ))}
      <FormMessage
        id={errorId}
        error={error}
        done={changeServicePassword.isSuccess && !mismatch ? "Service-mode password changed." : ""}
      />
      <Button
        type="submit"
        variant="outline"
        className="justify-self-start"
        disabled={current === "" || next === "" || changeServicePassword.isPending}
      >
        {changeServicePassword.isPending ? "Changing…" : "Change service-mode password"}
      </Button>
    </form>
  );
}
