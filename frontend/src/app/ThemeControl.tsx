import * as RadioGroupPrimitive from "@radix-ui/react-radio-group";
import { MonitorIcon, MoonIcon, SunIcon } from "lucide-react";
import { useTheme } from "@/hooks/useTheme";
import type { ThemeChoice } from "@/lib/theme";

const options: { value: ThemeChoice; label: string; Icon: typeof SunIcon }[] = [
  { value: "system", label: "System", Icon: MonitorIcon },
  { value: "light", label: "Light", Icon: SunIcon },
  { value: "dark", label: "Dark", Icon: MoonIcon },
];

// Icons only: the header's text stays the product's name.
export function ThemeControl() {
  const { choice, choose } = useTheme();
  return (
    <RadioGroupPrimitive.Root
      aria-label="Theme"
      orientation="horizontal"
      value={choice}
      onValueChange={(v) => choose(v as ThemeChoice)}
      className="ml-auto flex items-center gap-1"
    >
      {options.map(({ value, label, Icon }) => (
        <RadioGroupPrimitive.Item
          key={value}
          value={value}
          aria-label={label}
          title={`Theme: ${label}`}
          className="rounded-md p-1 text-header-muted hover:text-header-foreground data-[state=checked]:bg-header-line data-[state=checked]:text-header-foreground [&_svg]:size-4"
        >
          <Icon />
        </RadioGroupPrimitive.Item>
      ))}
    </RadioGroupPrimitive.Root>
  );
}
