import { LayoutGridIcon, SearchIcon, TableIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { listOrderLabels, listOrders, type ListOrder, type ListView } from "./list-view";

interface Props {
  search: string;
  onSearch: (search: string) => void;
  order: ListOrder;
  onOrder: (order: ListOrder) => void;
  view: ListView;
  onView: (view: ListView) => void;
}

// The search that filters the list as one types, the list's order and its view.
export function ListToolbar({ search, onSearch, order, onOrder, view, onView }: Props) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <div className="relative min-w-0 flex-1 sm:max-w-sm">
        <SearchIcon aria-hidden className="pointer-events-none absolute top-2.5 left-3 size-4 text-muted-foreground" />
        <Input
          type="search"
          aria-label="Search devices"
          placeholder="Serial, address, model, version or MAC"
          className="pl-9"
          value={search}
          onChange={(e) => onSearch(e.target.value)}
        />
      </div>
      <Select value={order} onValueChange={(value) => onOrder(value as ListOrder)}>
        <SelectTrigger aria-label="Sort devices" className="w-auto min-w-40">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {listOrders.map((o) => (
            <SelectItem key={o} value={o}>
              {listOrderLabels[o]}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      <div role="group" aria-label="View" className="flex gap-1">
        <Button
          variant="outline"
          size="sm"
          aria-pressed={view === "cards"}
          onClick={() => onView("cards")}
          className="aria-pressed:bg-secondary"
        >
          <LayoutGridIcon aria-hidden />
          Cards
        </Button>
        <Button
          variant="outline"
          size="sm"
          aria-pressed={view === "table"}
          onClick={() => onView("table")}
          className="aria-pressed:bg-secondary"
        >
          <TableIcon aria-hidden />
          Table
        </Button>
      </div>
    </div>
  );
}
