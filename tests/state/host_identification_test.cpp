#include <gtest/gtest.h>

#include <string>

#include "state/host_identification.h"
#include "support/test_host.h"

namespace {

std::string NameOf(HostId id) {
  char name[kHostNameCapacity];
  HostNameFromId(id, name);
  return name;
}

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

TEST(HostIdentification, OnlyTheFirst255BytesAreSearched) {
  const std::string padding(250, 'x');
  EXPECT_EQ(HostIdFromProductName((padding + "reaper").c_str()), 0);   // ends at byte 256
  EXPECT_EQ(HostIdFromProductName((padding + "live").c_str()), 9);     // ends at byte 254
  EXPECT_EQ(HostIdFromProductName((std::string(251, 'x') + "live").c_str()), 9);  // byte 255
}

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
  EXPECT_EQ(plug->QueryHostId(), 1);
  EXPECT_STREQ(plug->HostNameText(), "Reaper");
}

}  // namespace
