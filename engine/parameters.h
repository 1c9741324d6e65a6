#pragma once
// Parameter and action identifiers, and the enumerations the parameters carry.

enum EParams {
  kMode = 0,
  kLinkChannel = 1,
  kLatency = 2,
  kRMS_Mode = 3,
  kRMS_Window = 4,
  kActive = 5,
  kRefLevel = 6,
  kDriveFX = 7,
  kABFX = 8,
  kLevelMatch = 9,
  kInverseMatch = 10,
  kGainDiffStore = 11,
  kPreGainDiffStore = 12,
  kStoreSetFlag0 = 13,
  kStorePostGain0 = 14,
  kStoreDrive0 = 15,
  kStoreSetFlag1 = 16,
  kStorePostGain1 = 17,
  kStoreDrive1 = 18,
  kStoreSetFlag2 = 19,
  kStorePostGain2 = 20,
  kStoreDrive2 = 21,
  kStoreSetFlag3 = 22,
  kStorePostGain3 = 23,
  kStoreDrive3 = 24,
  kDeltaMonitor = 25,
  kToggleTooltips = 26,
  kSnapShot = 27,
  kDisableStoreGainDiff = 28,
  kLinkChannelSet = 29,
  kResetPreGainDiff = 30,
  kBalancePreGainDiff = 31,
  kResetSenderRMSDB = 32,
  kResetGainDiff = 33,
  kBalanceGainDiff = 34,
  kNumParams = 35
};

// The parameters' names in index order: what the host shows and what a script names them by.
// clang-format off
inline constexpr const char* kParamNames[kNumParams] = {
    "Plugin Mode", "Link", "Latency", "Measure Mode", "RMS Window", "Active", "RefLevel",
    "DriveFX", "ABFX", "Match Mode", "InverseMatch", "GainDiff_store", "PreGainDiff_store",
    "StoreSetFlag0", "StorePostGain0", "StoreDrive0", "StoreSetFlag1", "StorePostGain1",
    "StoreDrive1", "StoreSetFlag2", "StorePostGain2", "StoreDrive2", "StoreSetFlag3",
    "StorePostGain3", "StoreDrive3", "Delta Monitor", "Toggle Tooltips", "SnapShot",
    "Disable Storage GainDiff", "LinkChannel_Set", "ResetPreGainDiff", "BalancePreGainDiff",
    "ResetSenderRMSDB", "ResetGainDiff", "BalanceGainDiff"};
// clang-format on

// Sent by editor controls straight to the parameter hook; never host parameters.
enum EActions {
  kActionPresetDump = 36,
  kActionShowHelp = 38,
  kActionHideHelp = 39,
  kActionMeasureLatency = 40,
  kActionClearSnapshot = 41,
  kActionStoreSnapshot = 42,
  kActionBalancePre = 43,
  kActionBalancePost = 44
};

enum LinkRole { kSender = 0, kReceiver = 1 };

constexpr int kNumLinkRoles = 2;

// The Plugin Mode parameter's value text of a role; "" outside 0..1. [any], no allocation.
constexpr const char* PluginModeText(int role) {
  switch (role) {
    case kSender: return "Sender";
    case kReceiver: return "Receiver";
    default: return "";
  }
}

enum MatchMode { kMatchManual = 0, kMatchAuto = 1, kMatchGainStage = 2 };

constexpr int kNumSnapshots = 4;

// Snapshot k's three parameters.
constexpr int SnapshotSetFlagParam(int k) { return kStoreSetFlag0 + 3 * k; }
constexpr int SnapshotGainParam(int k) { return kStorePostGain0 + 3 * k; }
constexpr int SnapshotDriveParam(int k) { return kStoreDrive0 + 3 * k; }
