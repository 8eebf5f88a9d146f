import { CheckIcon, CopyIcon } from "lucide-react";
import { useEffect, useState } from "react";

interface Props {
  value: string;
  // What the value is, in lower case ("serial"): the button's name is "Copy serial SN-0001".
  what: string;
  // Told what was copied, or that it could not be, for the page to say once for all its buttons.
  onCopied: (message: string) => void;
}

// Copies one value with one click and shows a tick for a moment. The click goes no further: a card
// around the button opens its device on a click.
export function CopyButton({ value, what, onCopied }: Props) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(value);
      setCopied(true);
      onCopied(`Copied ${what} ${value}`);
    } catch {
      onCopied(`Could not copy ${what} ${value}`);
    }
  };
  return (
    <button
      type="button"
      aria-label={`Copy ${what} ${value}`}
      title={`Copy ${what}`}
      onClick={(e) => {
        e.stopPropagation();
        void copy();
      }}
      className="inline-flex size-6 shrink-0 cursor-pointer items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground focus-visible:outline-2 focus-visible:outline-ring"
    >
      {copied ? <CheckIcon aria-hidden className="size-3.5" /> : <CopyIcon aria-hidden className="size-3.5" />}
    </button>
  );
}
