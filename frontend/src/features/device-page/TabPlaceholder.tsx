// Stands in for the views of the other tabs until they arrive.
export function TabPlaceholder({ label, deviceKey }: { label: string; deviceKey: string }) {
  return (
    <p className="mt-2 text-sm text-muted-foreground" data-device-key={deviceKey}>
      {label}
    </p>
  );
}
