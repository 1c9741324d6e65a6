/*
 * Turns a host's product name into a number and that number into a display name, using two
 * constant tables. The first table is searched for substrings and yields the id; the second is
 * indexed by that id. The id is the only link between them, so a new host needs an entry in both.
 */
#include "state/host_identification.h"

#include <cstring>

namespace {

struct SearchTerm {
  // Must be lower case: only the product name is lowered before the search, so a capital here
  // would never match.
  const char* term;
  HostId id;
};

// Tried in this order: a longer name that contains a shorter term ("liveprofessor" and "live")
// must come first, and the first match wins.
constexpr SearchTerm kSearchTerms[] = {
    {"cubase", 3},        {"reaper", 1},
    {"nuendo", 4},        {"cakewalk", 5},
    {"samplitude", 8},    {"fruity", 7},
    {"liveprofessor", 45}, {"live", 9},
    {"melodyne", 12},     {"vstmanlib", 13},
    {"aulab", 14},        {"garageband", 22},
    {"forte", 15},        {"chainer", 16},
    {"audition", 17},     {"gold", 17},
    {"orion", 18},        {"sawstudio", 20},
    {"logic", 21},        {"digital", 23},
    {"audiomulch", 25},   {"presonus", 26},
    {"vst3plugintesthost", 27}, {"protools", 2},
    {"ardour", 28},       {"standalone", 24},
    {"wavelab", 29},      {"reason", 30},
    {"gwvst", 31},        {"waveform", 32},
    {"bitwig studio", 33}, {"vegas", 6},
    {"audacity", 34},     {"acoustica", 35},
    {"plugindoctor", 36}, {"izotope rx", 37},
    {"savihost", 38},     {"blue cat's vst host", 39},
    {"sadie", 40},        {"spectralayers", 41},
    {"vsthost", 42},      {"vst plugin analyser", 43},
    {"wavosaur", 44},
};
// Terms outnumber the ids they give, as "audition" and "gold" both yield 17.
static_assert(sizeof kSearchTerms / sizeof kSearchTerms[0] == 43, "43 search terms");

// Both sizes the name table and bounds the lookup, so a higher id needs this raised too.
constexpr int kLastHostId = 45;

// Index = HostId; null where no host has the number (6 is found but has no name).
constexpr const char* kDisplayNames[kLastHostId + 1] = {
    nullptr,          "Reaper",        "ProTools",    "Cubase",
    "Nuendo",         "Sonar",         nullptr,       "FLStudio",
    "Samplitude",     "Live",          nullptr,       nullptr,
    "Melodyne",       "VSTScanner",    "AULab",       "Forte",
    "Chainer",        "Audition",      "Orion",       nullptr,
    "SAWStudio",      "Logic",         "GarageBand",  "DigitalPerformer",
    "Standalone",     "AudioMulch",    "StudioOne",   "VST3PluginTestHost",
    "Ardour",         "WaveLab",       "Reason",      "GoldWave",
    "Waveform",       "Bitwig",        "Audacity",    "Acoustica",
    "PluginDoctor",   "iZotope RX Audio Editor",      "SAVIHost",
    "Blue Cat's VST Host",             "Sadie",       "SpectraLayers",
    "VSTHost",        "VST Plugin Analyser",          "Wavosaur",
    "LiveProfessor",
};

}  // namespace

HostId HostIdFromProductName(const char* productName) {
  char lower[256];
  size_t n = 0;
  // Null is read as an empty string, which matches no term. Stopping at 255 leaves room for the
  // terminator.
  for (const char* p = productName ? productName : ""; *p && n < sizeof lower - 1; ++p, ++n) {
    const char c = *p;
    // Only A to Z change, whatever the locale; other bytes, such as UTF-8 sequences, pass through
    // unaltered.
    lower[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[n] = '\0';
  // "Ableton Live 11" gets past "liveprofessor" and stops at "live", giving 9.
  for (const SearchTerm& entry : kSearchTerms)
    if (std::strstr(lower, entry.term)) return entry.id;
  return kHostUnknown;
}

void HostNameFromId(HostId id, char* out) {
  // The range check comes before the indexing because kHostUnidentified, -1, would read ahead of
  // the table.
  const char* name = (id >= 0 && id <= kLastHostId) ? kDisplayNames[id] : nullptr;
  // The copy has no bound of its own, so a display name over 23 characters requires a larger
  // kHostNameCapacity.
  std::strcpy(out, name ? name : "Unknown");
}
