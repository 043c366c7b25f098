#pragma once

// For tests only: makes DeviceRoot::open walk every path a component at a time, as it does
// where the kernel lacks openat2, so that walk is tested on any kernel.
namespace DeviceRoot {
void setWalkWithoutKernelHelpForTesting(bool walk);
} // namespace DeviceRoot
