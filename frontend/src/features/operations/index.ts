// What other features use of the operations feature.
export { OperationMark } from "./OperationMark";
export { OperationPanel } from "./OperationPanel";
export { StatusBadge } from "./StatusBadge";
export { useOperation } from "./useOperation";
export { useOperationActions, type RecoverChoice } from "./useOperationActions";
export { usePanelVisibility } from "./usePanelVisibility";
export { useActiveOperations } from "./useActiveOperations";
export { useOperationEvents } from "./useOperationEvents";
