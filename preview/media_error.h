#pragma once
// Result codes of the media command layer and their readable descriptions.

#include <QString>

namespace media {

enum Error : int {
    NoError = 0,
    // The command text.
    UnknownCommand = 257,
    MissingParameter,
    ExtraParameter,
    BadQuoting,
    PathTooLong,
    UnknownDeviceType,
    UnknownAlias,
    // The device under the alias.
    AliasInUse,
    NotOpen,
    // The file.
    FileNotFound,
    FileUnreadable,
    NotMpegAudio,
    NotLayer3,
    Truncated,
    DecoderFailed,
    // The computer's audio.
    NoAudioOutput,
    // A position in the command.
    BadNumber,
    OutOfRange,
};

// A description for the user, at most 127 characters; unknown codes get a generic one.
QString errorText(int code);

} // namespace media
