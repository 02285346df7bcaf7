#include "help/help_windows.h"

namespace help {
void showPlaylistHelp() {}
void showPlayerHelp() {}
void showAdvHelp() {}
void closeAll() {}
} // namespace help
