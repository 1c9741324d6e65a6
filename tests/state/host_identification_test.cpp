/*
 * Checks how a host's product name becomes a host number and how that number becomes a display
 * name. The tests use tables of cases: product names go through HostIdFromProductName, and numbers
 * go through HostNameFromId by way of NameOf. The two mappings are tested apart because they don't
 * mirror each other: a number can have a search term but no display name. The last test follows
 * both through a plug-in instance, first as constructed and then after SetHost.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/host_identification.h"
#include "support/test_host.h"

namespace {

// Returns a std::string so that the local buffer is copied before it goes out of scope, and so
// that EXPECT_EQ against a literal compares text, not pointers.
std::string NameOf(HostId id) {
  char name[kHostNameCapacity];
  HostNameFromId(id, name);
  return name;
}

// A term matches anywhere in the name and in any letter case; no match, an empty name and a null
// pointer all give 0.
TEST(HostIdentification, ProductNamesByTermOrder) {
  const struct {
    const char* product;
    HostId id;
  } kCases[] = {
      {"ProTools", 2},
      {"PROTOOLS", 2},
      {"Steinberg CUBASE 12", 3},
      {"LiveProfessor 2", 45},  // tried before "live"
      {"Ableton Live 11", 9},
      {"GoldWave", 17},         // "gold" before "gwvst"
      {"gold gwvst", 17},
      {"GWVST", 31},
      {"Vegas Pro", 6},
      {"Bitwig Studio", 33},
      {"Blue Cat's VST Host", 39},
      {"", 0},
      {"SomeHost", 0},
      {nullptr, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.product ? c.product : "(null)");
    EXPECT_EQ(HostIdFromProductName(c.product), c.id);
  }
}

// Each search term on its own gives its host: no term is shadowed by one tried before it.
TEST(HostIdentification, EverySearchTermGivesItsHost) {
  const struct {
    const char* term;
    HostId id;
  } kTerms[] = {
      {"cubase", 3},         {"reaper", 1},          {"nuendo", 4},
      {"cakewalk", 5},       {"samplitude", 8},      {"fruity", 7},
      {"liveprofessor", 45}, {"live", 9},            {"melodyne", 12},
      {"vstmanlib", 13},     {"aulab", 14},          {"garageband", 22},
      {"forte", 15},         {"chainer", 16},        {"audition", 17},
      {"gold", 17},          {"orion", 18},          {"sawstudio", 20},
      {"logic", 21},         {"digital", 23},        {"audiomulch", 25},
      {"presonus", 26},      {"vst3plugintesthost", 27}, {"protools", 2},
      {"ardour", 28},        {"standalone", 24},     {"wavelab", 29},
      {"reason", 30},        {"gwvst", 31},          {"waveform", 32},
      {"bitwig studio", 33}, {"vegas", 6},           {"audacity", 34},
      {"acoustica", 35},     {"plugindoctor", 36},   {"izotope rx", 37},
      {"savihost", 38},      {"blue cat's vst host", 39}, {"sadie", 40},
      {"spectralayers", 41}, {"vsthost", 42},        {"vst plugin analyser", 43},
      {"wavosaur", 44},
  };
  // 42 different numbers plus one, as "audition" and "gold" share 17. The count covers this table
  // alone, so a new search term needs a row here and a higher number.
  static_assert(sizeof kTerms / sizeof kTerms[0] == 43, "every term");
  for (const auto& t : kTerms) EXPECT_EQ(HostIdFromProductName(t.term), t.id) << t.term;
}

TEST(HostIdentification, OnlyTheFirst255BytesAreSearched) {
  const std::string padding(250, 'x');
  // 250 + 6 = 256, so the cut leaves "reape", which matches no term.
  EXPECT_EQ(HostIdFromProductName((padding + "reaper").c_str()), 0);   // ends at byte 256
  EXPECT_EQ(HostIdFromProductName((padding + "live").c_str()), 9);     // ends at byte 254
  EXPECT_EQ(HostIdFromProductName((std::string(251, 'x') + "live").c_str()), 9);  // byte 255
}

// Display names need not resemble the search terms: "gwvst" gives 31, shown as "GoldWave", while
// the product name "GoldWave" gives 17, shown as "Audition".
TEST(HostIdentification, DisplayNames) {
  const struct {
    HostId id;
    const char* name;
  } kCases[] = {{1, "Reaper"},          {2, "ProTools"},   {5, "Sonar"},
                {7, "FLStudio"},        {13, "VSTScanner"}, {17, "Audition"},
                {23, "DigitalPerformer"}, {26, "StudioOne"}, {31, "GoldWave"},
                {33, "Bitwig"},         {37, "iZotope RX Audio Editor"},
                {39, "Blue Cat's VST Host"}, {43, "VST Plugin Analyser"}, {45, "LiveProfessor"},
                {0, "Unknown"},         {6, "Unknown"},    {10, "Unknown"},
                {11, "Unknown"},        {19, "Unknown"},   {-1, "Unknown"},
                {46, "Unknown"}};
  for (const auto& c : kCases) EXPECT_EQ(NameOf(c.id), c.name) << c.id;
}

// Every number that a search term gives has its own display name, but vegas.
TEST(HostIdentification, EveryFoundHostIsNamed) {
  for (HostId id = 1; id <= 45; ++id) {
    // 6 is found through "vegas" but has no name; no term in the table above gives 10, 11 or 19.
    const bool unnamed = id == 6 || id == 10 || id == 11 || id == 19;
    EXPECT_EQ(NameOf(id) == "Unknown", unnamed) << id;
  }
}

TEST(HostIdentification, AnInstanceKnowsItsHostFromConstruction) {
  MevoxPtr plug = MakeInstance(0);
  EXPECT_EQ(plug->mHostIdentifier, kHostProTools);
  EXPECT_STREQ(plug->HostNameText(), "ProTools");
  // A later identification replaces it.
  plug->SetHost("Reaper64");
  // "Reaper64" contains "reaper", so the suffix does not matter.
  EXPECT_EQ(plug->QueryHostId(), 1);
  EXPECT_STREQ(plug->HostNameText(), "Reaper");
}

}  // namespace
