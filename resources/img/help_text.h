#pragma once
// The paragraphs of the editor's help page (help_page.png): a heading and its text each.
// Kept apart from the drawing so that the wording can be checked against what the controls do.

struct HelpParagraph {
  const char* head;
  const char* body;
};

inline constexpr HelpParagraph kHelpParagraphs[] = {
    {"Pair", "Put one Mevox set to Sender before the effects chain and one set to Receiver after it. "
             "Both must use the same LINK channel; AUTO links the pair on a free channel. The LED "
             "lights while the link runs."},
    {"PDC", "With audio playing, click PDC in the Receiver to measure the chain's latency in "
            "samples; click again to stop. The latency can also be typed in."},
    {"Meter", "METER chooses the measurement: RMS summed or averaged over WINDOW ms, EBU R128 "
              "momentary or short-term, VU or max peak. REF is the reference level in dBFS."},
    {"Pre-FX", "DIFF and GAIN show the input level against REF. BALANCE sets the gain that feeds "
               "the chain at REF (from the maximum, with Ctrl from the current level); RESET "
               "clears a row."},
    {"Match", "MANUAL keeps the post-FX gain until you press BALANCE; AUTO follows the level "
              "difference; GAIN STG feeds the chain at REF plus DRIVE FX and takes both out "
              "again. INVERSE corrects before the chain instead of after it."},
    {"Listen", "A/B switches between the PRE and POST signal; DELTA plays the difference of "
               "the two. NO STORE keeps the matched gain from being saved."},
    {"Snapshots", "1 to 4 select and recall a snapshot; STORE saves the gain and drive into "
                  "the selected one, CLEAR empties it."},
    // Only these controls post their change to the other link channels.
    {"All pairs", "Hold Shift while changing ACTIVE, DRIVE FX, A/B, the match mode, DELTA or "
                  "NO STORE, or while clicking RESET or BALANCE, to apply it to every Mevox "
                  "pair; the other controls act on this pair only."},
};
