#pragma once
// The three help windows: one instance each, modeless, without an owner.

namespace help {
void showPlaylistHelp(); // hlpPlaylist, "Playlist Setup"
void showPlayerHelp();   // hlpPlayer, "Player Operation"
void showAdvHelp();      // hlpAdv, "Advanced Help"
void closeAll();         // hlpAdv, hlpPlayer, hlpPlaylist, in that order
} // namespace help
