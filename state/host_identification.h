#pragma once
// Which host application the plug-in runs in, from the host's product name, and the name the
// About box shows for it. Pure functions of their arguments; [any].

// -1 while not yet identified, 0 for an unknown host, 1 to 45 for a known one.
using HostId = int;

constexpr HostId kHostUnidentified = -1;
constexpr HostId kHostUnknown = 0;
constexpr HostId kHostProTools = 2;
// The longest display name, "iZotope RX Audio Editor", and its terminator.
constexpr int kHostNameCapacity = 24;

// The first search term found anywhere in the product name, compared in lower case, gives the
// host; only the name's first 255 bytes are searched. Null or no match gives kHostUnknown.
HostId HostIdFromProductName(const char* productName);

// Writes the display name of id into out, which holds at least kHostNameCapacity bytes;
// "Unknown" for every number without a host.
void HostNameFromId(HostId id, char* out);
