/*
 * Returns one fixed text, a heading line and then lines beginning "- ", that sets out how the
 * rehearsal engine acts where the device's behaviour is not known; it takes no input and reads no
 * state.
 */
#include "rehearsal/rehearsal.h"

using namespace Qt::StringLiterals;

namespace rehearsal {

// Every choice made where the player's behaviour is not known, in one place, for the user to read.
QString modellingNotes() {
    // Several lines restate rules coded in rehearsal.cpp and must change together with them: the
    // 2.00 s fade is kFadeMs of 2000 ms, a volume that is not one digit plays at kDefaultVolume of
    // 7, volume presses clamp to 0..9, cue next and cue previous skip only missing entries while
    // empty ones still start and end at once, cue previous on the first entry cues it again
    // because playableBefore finds nothing before it, and a press after done returns before its
    // remote event is logged.
    return u"How this rehearsal models the device\n"
           "- The run starts by playing the first entry at once, with all eight outputs off.\n"
           "- Outputs switch only by the tracks' commands: they stay as they are when a track ends or is "
           "left, and when the run is done.\n"
           "- Commands of one second act together, in the order of the string, even after an automatic "
           "pause among them. A command at the track's length or later comes when the track is over and "
           "never acts, nor does one below 0. A switching time is whole seconds in digits (\"07\" is 7): "
           "\"3+1.5\" or \"4++5\" holds no time and never acts. A pause's time is read as the card's "
           "reading converts it: \"P1.5\" pauses at 2 s, \"P+5\" at 5 s.\n"
           "- Pause/resume holds a playing track and continues a held one (also after an automatic "
           "pause); on a cued entry it starts that entry.\n"
           "- Cue next on a held track ends it at once (there is no sound to fade), then cues the next "
           "entry (fade mode 0) or plays it (modes 1 and 2).\n"
           "- While a track fades out its commands no longer act and remote presses are ignored; the fade "
           "ends early when the track's end comes first.\n"
           "- Cue next on the last entry fades or stops it as its fade mode says; then the run is done.\n"
           "- Cue previous on the first entry cues that entry again from its start.\n"
           "- While an entry is cued, cue next and cue previous move the cue one entry on or back (at "
           "either end nothing changes); volume presses are ignored, since every entry starts at its own "
           "volume.\n"
           "- Volume up at 9 and down at 0 change nothing; a volume that is not a digit plays as 7.\n"
           "- A track's own events at a moment come before a remote press at that same moment.\n"
           "- After the run is done, presses are ignored and not logged.\n"
           "- No playlist saved under the number: the lamp shows an error and nothing plays.\n"
           "- Files of the playlist missing from the card: the lamp shows an error for the whole run, "
           "those entries are skipped (also by cue next and cue previous) and the others play as usual. "
           "A playlist line without an MP3 file name counts as missing.\n"
           "- An empty playlist is done at once, with the lamp normal.\n"
           "- A track whose length is unknown plays until a remote press leaves it.\n"
           "- A file of 0 bytes is noted at the start of the run and lasts no time: its entry ends as it "
           "starts.\n"
           "- A fade lasts 2.00 seconds."_s;
}

} // namespace rehearsal
