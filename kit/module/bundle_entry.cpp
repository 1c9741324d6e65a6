// The bundle's one exported entry point.
extern "C" __attribute__((visibility("default"))) int MevoxBundleVersion() { return 0x10900; }
