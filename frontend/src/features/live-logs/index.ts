// What the device page uses of the live logs feature.
export { LiveLogsView } from "./LiveLogsView";
