#pragma once
// Places a window other than the main one may send the user to: the main window implements it,
// the check window uses it, so neither reaches into the other's controls.

#include <QString>

namespace card {
struct SlotRef;
}

namespace session {

class Navigator {
public:
    virtual ~Navigator() = default;

    // Opens playlist number (asking first when that replaces the playlist being edited) and
    // selects the entry the file holds at line (1-based, as the check counts them). False when
    // the playlist was not opened; an entry Open left out selects nothing.
    virtual bool showPlaylistEntry(const QString& number, int line) = 0;
    // The entry's advanced settings, when it is shown; false when no entry is selected.
    virtual bool showPlaylistEntrySettings() = 0;
    // Selects the library file; false when the library does not list it.
    virtual bool showLibraryFile(const QString& name, bool openSettings) = 0;
    // Puts the focus on a time slot of the advanced window that is open.
    virtual void focusTimeSlot(const card::SlotRef& slot) = 0;
};

} // namespace session
