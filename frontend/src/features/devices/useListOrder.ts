import { useState } from "react";
import { remember, remembered } from "@/lib/storage";
import { isListOrder, type ListOrder } from "./list-view";

const key = "fixdesk.deviceListOrder";

// The list's order, remembered across starts.
export function useListOrder(): [ListOrder, (order: ListOrder) => void] {
  const [order, setOrder] = useState<ListOrder>(() => {
    const saved = remembered(key);
    return isListOrder(saved) ? saved : "found";
  });
  const choose = (next: ListOrder) => {
    setOrder(next);
    remember(key, next);
  };
  return [order, choose];
}
