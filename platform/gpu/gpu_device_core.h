#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class cGpuDevice;

// State shared by a device and every resource it created. Resources may outlive the device (the
// renderer releases some after it), so they hold this rather than the device itself; `device`
// becomes null when the device goes.
struct cGpuDeviceCore {
  std::recursive_mutex mutex;  // the device-wide lock every call takes
  cGpuDevice* device = nullptr;
  uint32_t nextId = 1;
  uint64_t textureBytes = 0;     // live texture memory, for the available-memory budget
  int defaultPoolResources = 0;  // live default-pool textures and buffers; they block Reset
  uint32_t pitchPadding = 0;     // test hook: extra bytes at the end of every texture row
  bool poisonDiscard = false;    // test hook: a discard lock hands back poisoned memory
  int queryBusy = 0;             // test hook: event queries answer S_FALSE this many times
};

using cGpuCoreRef = std::shared_ptr<cGpuDeviceCore>;
