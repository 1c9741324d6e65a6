#pragma once
// The session the host runs when it is given no script: a stereo track of noise through a
// Sender, a chain that raises the level and delays it without telling anyone, and a Receiver,
// driven through the Receiver's editor as a user would drive it. It writes its files into the
// current folder and tells what it found in a few lines.
#include <ostream>
#include <string>

#include "kit/module/hosted_plugin.h"

// The files it writes, in the current folder.
constexpr const char* kDefaultOutputWav = "receiver-output.wav";
constexpr const char* kDefaultSenderPng = "sender.png";
constexpr const char* kDefaultReceiverPng = "receiver.png";
constexpr const char* kDefaultSessionFile = "session.mevox";
constexpr const char* kDefaultReport = "report.txt";

// The chain between the pair.
constexpr double kDefaultChainGainDb = 6.0;
constexpr int kDefaultChainDelay = 300;

// The script of the session.
std::string DefaultSessionScript();

// Runs the session, writes its files and the report, then the summary to *summary, with each
// file's path as shownFolder followed by its name. Renders report their progress on *progress
// when it is not null. False with "LINE: message" (a line of the script) or another message,
// and no file of the run half-written. [main]
bool RunDefaultSession(HostedBundle* bundle, const std::string& shownFolder,
                       std::ostream* summary, std::ostream* progress, std::string* error);
