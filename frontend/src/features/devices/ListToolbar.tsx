import { LayoutGridIcon, SearchIcon, TableIcon, type LucideIcon } from "lucide-react";
import { memo } from "react";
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

const viewButtons: { value: ListView; label: string; Icon: LucideIcon }[] = [
  { value: "cards", label: "Cards", Icon: LayoutGridIcon },
  { value: "table", label: "Table", Icon: TableIcon },
];

// The search that filters the list as one types, the list's order and its view.
export const ListToolbar = memo(function ListToolbar({ search, onSearch, order, onOrder, view, onView }: Props) {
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
        {viewButtons.map(({ value, label, Icon }) => (
          <Button
            key={value}
            variant="outline"
            size="sm"
            aria-pressed={view === value}
            onClick={() => onView(value)}
            className="aria-pressed:bg-secondary"
          >
            <Icon aria-hidden />
            {label}
          </Button>
        ))}
      </div>
    </div>
  );
});
