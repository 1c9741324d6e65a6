#pragma once
// The session script's words: one command per line, words separated by blanks, names with
// blanks in double quotes, '#' starting a comment.
#include <string>
#include <vector>

struct ScriptWord {
  std::string text;
  bool quoted = false;
};

struct ScriptLine {
  int number = 0;  // 1-based line in the script
  std::vector<ScriptWord> words;
};

// Splits a script into its non-empty lines. False with a message on an unterminated quote.
bool SplitScript(const std::string& text, std::vector<ScriptLine>* lines, std::string* error,
                 int* errorLine);

// A refusal of a line: "LINE: message" in *error, and false, so that a refusal is one return.
bool LineError(int line, const std::string& message, std::string* error);

// Whole numbers up to this are exact in a double; no count read from a script goes beyond it.
constexpr double kMaxExactCount = 9007199254740992.0;  // 2^53

// Every number in a script is decimal: an optional sign, digits with an optional fraction
// (either side of the point may be empty, not both), an optional exponent ("e" or "E", an
// optional sign, digits). No hexadecimal, "inf" or "nan". False when the whole text is not one.
bool ParseDouble(const std::string& text, double* value);
// The same numbers, whole-valued and below kMaxExactCount either side of 0 ("16", "1e3", "-0").
bool ParseInt(const std::string& text, long long* value);

// A script's word or path, or a file's text, as a message shows it: every byte of a control
// character (C0, DEL, C1), of a character that shows as nothing or as a plain blank (a no-break
// or zero-width space, a byte-order mark, a direction mark) and every byte that is not part of
// well-formed UTF-8 written as \xHH, so none reaches the terminal and none hides; cut where
// what is shown would pass kEchoChars bytes (never inside a character), with its length said,
// so a huge word makes a short message.
constexpr size_t kEchoChars = 200;
std::string Echo(const std::string& text);
// A name's refusals, the same whether the check before the run or the run finds them: "unknown
// KIND 'NAME'", "KIND 'NAME' exists already" (KIND track, insert or instance), and "'NAME' is not
// a plug-in instance".
std::string UnknownName(const char* kind, const std::string& name);
std::string TakenName(const char* kind, const std::string& name);
std::string NotAPlugin(const std::string& name);
// "'NAME' has no editor", and "(X, Y) lies outside the editor of 'NAME' (WIDTH by HEIGHT)".
std::string NoEditor(const std::string& name);
std::string OutsideEditor(int x, int y, const std::string& name, int width, int height);
// "track 'NAME' is writing PATH": a track's output holds the file.
std::string Writing(const std::string& track, const std::string& path);

// A parameter among names (index order) by quoted display name or by index; -1 with "unknown
// parameter 'NAME'" (and "(did you mean 'NEAR'?)" when a name differs from it by case or by
// about one letter in four) or "no parameter INDEX" when there is none.
int FindParam(const std::vector<std::string>& names, const ScriptWord& word, std::string* error);
// "a name with blanks goes in double quotes: " and the line with words first to last quoted as
// one, for a name given unquoted.
std::string QuoteNameHint(const ScriptLine& line, size_t first, size_t last);

// The line's words from first on as the script gave them, for messages: quoted words in quotes,
// each echoed ("menu 1/3", "prompt \"-6 dB\"").
std::string WordsSaid(const ScriptLine& line, size_t first);

// A count read in floating point, checked before it is converted: true with *count when value
// is whole and 0 <= value <= limit (limit at most kMaxExactCount); false otherwise, NaN included.
bool ToCount(double value, double limit, long long* count);

// What a gain insert's dB and a delay insert's samples take, for refusals of either, from a
// script or a saved session: "a number of dB from -144 to 144", "a whole number of samples
// from 0 to 10000000".
std::string GainRangeText();
std::string DelayRangeText();

// The shortest decimal that reads back to the same double.
std::string ShortestDecimal(double value);
