// What other parts of the page use of the device page.
export { DevicePage } from "./DevicePage";
