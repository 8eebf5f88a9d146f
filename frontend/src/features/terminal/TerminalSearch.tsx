import type { SearchAddon } from "@xterm/addon-search";
import { ChevronDownIcon, ChevronUpIcon, XIcon } from "lucide-react";
import { useState } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";

// Finds text in the terminal's scroll-back: Enter the next match upwards, Shift+Enter downwards;
// Escape closes and gives the terminal the keyboard back.
export function TerminalSearch({ search, onClose }: { search: SearchAddon; onClose: () => void }) {
  const [text, setText] = useState("");
  const [missing, setMissing] = useState(false);
  const find = (up: boolean) => {
    if (!text) return;
    setMissing(!(up ? search.findPrevious(text) : search.findNext(text)));
  };
  return (
    <div role="search" aria-label="Search the terminal" className="flex items-center gap-2">
      <Input
        type="search"
        aria-label="Search the scroll-back"
        aria-describedby={missing ? "terminal-search-missing" : undefined}
        className="h-8 w-64"
        autoFocus
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          setMissing(false);
        }}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          } else if (e.key === "Enter") {
            e.preventDefault();
            find(!e.shiftKey);
          }
        }}
      />
      <Button variant="outline" size="sm" aria-label="Previous match" onClick={() => find(true)}>
        <ChevronUpIcon />
      </Button>
      <Button variant="outline" size="sm" aria-label="Next match" onClick={() => find(false)}>
        <ChevronDownIcon />
      </Button>
      <Button variant="ghost" size="sm" aria-label="Close search" onClick={onClose}>
        <XIcon />
      </Button>
      <p id="terminal-search-missing" role="status" className="text-sm text-muted-foreground">
        {missing ? "Not found." : ""}
      </p>
    </div>
  );
}
