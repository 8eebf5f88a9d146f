export { BatchLimitField } from "./BatchLimitField";
export { BatchPanel } from "./BatchPanel";
export { BatchProvider, batchLimits, useBatch, type BatchLimit } from "./BatchProvider";
export { SelectionBar } from "./SelectionBar";
