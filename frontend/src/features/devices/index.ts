// What other parts of the page use of the device list.
export { DeviceListScreen } from "./DeviceListScreen";
