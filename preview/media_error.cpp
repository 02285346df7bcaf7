/*
 * Maps each media::Error code to a fixed sentence for the user; any other integer gets a generic
 * text that quotes the number.
 */
#include "preview/media_error.h"

using namespace Qt::StringLiterals;

namespace media {

QString errorText(int code) {
    // The int is cast to Error so the switch can be checked against the enumerators; a value
    // outside the enum matches no case and leaves the switch.
    switch (Error(code)) {
    case NoError:
        return u"The command succeeded."_s;
    case UnknownCommand:
        return u"The media command is not recognised."_s;
    case MissingParameter:
        return u"A required part of the media command is missing."_s;
    case ExtraParameter:
        return u"The media command holds words that are not understood."_s;
    case BadQuoting:
        return u"A quoted file name in the media command is not closed, or is joined to other text."_s;
    case PathTooLong:
        return u"The file's path is too long to fit in the media command."_s;
    case UnknownDeviceType:
        return u"The device type is not known: only MPEGVideo can be opened."_s;
    case UnknownAlias:
        return u"The device alias is not known."_s;
    case AliasInUse:
        // What an open command answers while the layer's claim already has a file open.
        return u"A file is already open under this alias: close it first."_s;
    case NotOpen:
        return u"No file is open under this alias."_s;
    case FileNotFound:
        return u"The file cannot be found."_s;
    case FileUnreadable:
        return u"The file cannot be read: check the card and the file's permissions."_s;
    case NotMpegAudio:
        return u"The file holds no MPEG audio: it is not an MP3 file."_s;
    case NotLayer3:
        return u"The file holds MPEG audio of another layer: it is not an MP3 file."_s;
    case Truncated:
        return u"The MP3 file is truncated or damaged: it holds fewer frames than its header states."_s;
    case DecoderFailed:
        return u"The MP3 decoder could not be started."_s;
    case NoAudioOutput:
        // Also what sendCommand answers when no command layer is installed.
        return u"No audio output device is available."_s;
    case BadNumber:
        return u"A position in the media command is not a whole number of milliseconds."_s;
    case OutOfRange:
        return u"The position lies beyond the end of the file."_s;
    }
    // For example, errorText(999) returns "Unknown media error 999.", and so does any code between
    // 1 and 256.
    return u"Unknown media error %1."_s.arg(code);
}

} // namespace media
